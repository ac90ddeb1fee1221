// The kinds of mesh file, told apart by the file name's extension.
#pragma once

#include <cstdint>

namespace morv {

enum class MeshKind : std::int32_t {
    StaticMesh = 0,
    BundledMesh = 1,
    SkinnedMesh = 2,
    CollisionMesh = 3,
    Unknown = -1,
};

}  // namespace morv
