// Recognises a mesh file's kind from its path.
#pragma once

#include "model/mesh_kind.h"

namespace morv {

// The kind named by the extension after the path's last "." (a "." at
// position 0 does not count; the extension may run through a separator),
// matched ignoring ASCII case against StaticMesh, BundledMesh, SkinnedMesh
// and CollisionMesh. Any other path gives MeshKind::Unknown.
MeshKind meshKindFromPath(const char* path);

}  // namespace morv
