// Recognises a mesh file's kind from its path, and says which kinds the
// tool handles.
#pragma once

#include "model/mesh_kind.h"

namespace morv {

// The kind named by the extension after the path's last "." (a "." at
// position 0 does not count; the extension may run through a separator),
// matched ignoring ASCII case against StaticMesh, BundledMesh, SkinnedMesh
// and CollisionMesh. Any other path gives MeshKind::Unknown.
MeshKind meshKindFromPath(const char* path);

// The kinds the tool reads and rewrites, in the order a file whose name
// tells none is tried. A CollisionMesh sits beside them and is not the
// tool's to change.
inline constexpr MeshKind handledKinds[] = {MeshKind::StaticMesh, MeshKind::BundledMesh, MeshKind::SkinnedMesh};

// True when kind is one of handledKinds.
bool isHandledKind(MeshKind kind);

}  // namespace morv
