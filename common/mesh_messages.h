// The messages of a mesh's read: what MeshFile found to tell (its
// notices), printed in the order found, each fixed text on standard output
// and its detail line on standard error naming the file.
#pragma once

#include <string>
#include <vector>

#include "mesh/mesh_file.h"

namespace morv {

// Prints mesh's notices of its last read and returns the read's own result,
// so that a call reads: if (!reported(mesh, mesh.load(path))) ...
bool reported(const MeshFile& mesh, bool succeeded);
MergeResult reported(const MeshFile& mesh, MergeResult result);
// The same for notices a read left earlier, of the mesh named file.
void report(const std::vector<MeshNotice>& notices, const std::string& file);

}  // namespace morv
