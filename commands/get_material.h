// The "-getMaterial" command: exports a mesh file's materials as text.
#pragma once

namespace morv {

// Loads meshPath and writes its materials as material text to materialPath,
// replacing an existing file only once the whole text has been written.
// Returns -1 when the material file was written completely.
// Returns -2 after "ERROR! Unable to import mesh!" (the mesh did not load;
// the material file is not touched) or "ERROR! Unable to write material
// file!" (it could not be created, written, flushed, closed or renamed into
// place, or an existing one may not be written; an existing file keeps its
// bytes and no temporary is left).
int getMaterial(const char* meshPath, const char* materialPath);

}  // namespace morv
