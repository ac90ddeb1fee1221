// Keeps an export from turning a mesh into text: the slip of typing the mesh
// path twice, or a mesh file's name in the material file's place.
#pragma once

namespace morv {

// Returns true when writing materialPath would write over a mesh file: the
// one at meshPath (the same file through any link or other name of it), or
// an existing file whose name, as typed or where its links lead, has a mesh
// kind's extension in any letter case. False otherwise, also when nothing
// exists at materialPath yet.
bool wouldOverwriteMesh(const char* meshPath, const char* materialPath);

}  // namespace morv
