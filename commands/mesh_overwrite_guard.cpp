/*
 * Decides whether writing an export would destroy a mesh, first by file identity, then by the
 * extensions of an existing target's names.
 */
#include "commands/mesh_overwrite_guard.h"

#include <string>

#include "mesh/mesh_kind_from_path.h"
#include "platform/platform.h"

namespace morv {

bool wouldOverwriteMesh(const char* meshPath, const char* materialPath) {
    if (platform::isSameFile(meshPath, materialPath)) return true;
    std::string target;
    if (!platform::finalTarget(materialPath, target)) return false;  // a link loop: nothing to write over
    const platform::TargetState state = platform::probeTarget(target);
    // A target that exists but can't be written still goes on to the name check.
    if (state != platform::TargetState::Writable && state != platform::TargetState::NotWritable) return false;
    // Either name is enough: a link with a plain name may lead to a mesh, and a mesh-named link to
    // a plain file.
    return meshKindFromPath(materialPath) != MeshKind::Unknown || meshKindFromPath(target.c_str()) != MeshKind::Unknown;
}

}  // namespace morv
