// Keeps an export from turning a mesh into text: the slip of typing the mesh
// path twice, a mesh file's name in the material file's place, a link to a
// mesh under a text's name, or a mesh as the shell's standard output.
#pragma once

namespace morv {

// Returns true when writing materialPath would write over a mesh file: the
// one at meshPath (the same file through any link or other name of it), an
// existing file whose name, as typed or where its links lead, has a mesh
// kind's extension in any letter case, or an existing file (of any name,
// or the regular file behind "-" or one of the tool's own descriptors)
// whose bytes load as a StaticMesh, BundledMesh or SkinnedMesh. False
// otherwise, also when nothing exists at materialPath yet. Throws
// std::bad_alloc when no memory is to be had.
bool wouldOverwriteMesh(const char* meshPath, const char* materialPath);

}  // namespace morv
