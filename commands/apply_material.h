// The "-applyMaterial" command: applies an edited material text to a mesh.
#pragma once

namespace morv {

// Reads materialPath as material text and applies it to meshPath, which is
// replaced safely (see MeshFile::applyMaterials).
// Returns -1 when the mesh file was rewritten.
// Returns -2 after "ERROR! unable to readMaterialText" (the text could not
// be read; the mesh is not opened) or after "ERROR! Unable to update mesh
// file!" (the mesh did not load, its structure differs from the text's, it
// may not be written, or writing the new file failed; the mesh file keeps
// every byte). Standard error tells why and where: the system's reason for
// a file, the counts that differ with the line of the text, suspect lines
// of the text, and a text exported from a mesh of another name.
int applyMaterial(const char* meshPath, const char* materialPath);

}  // namespace morv
