/*
 * Takes the text after a path's last dot and compares it with the four known extensions, falling
 * back to Unknown.
 */
#include "mesh/mesh_kind_from_path.h"

#include <cstring>
#include <string_view>

#include "model/ascii.h"

namespace morv {

MeshKind meshKindFromPath(const char* path) {
    const std::string_view text(path);
    std::size_t dot = text.size();
    // The test runs before the decrement, so i goes from size - 1 down to 1, and an empty path
    // never enters the body.
    for (std::size_t i = text.size(); i-- > 1;) {
        if (text[i] == '.') {
            dot = i;
            break;
        }
    }
    // Without this return, substr would start at size + 1 and throw.
    if (dot == text.size()) return MeshKind::Unknown;
    const std::string_view extension = text.substr(dot + 1);
    if (equalsIgnoringAsciiCase(extension, "StaticMesh")) return MeshKind::StaticMesh;
    if (equalsIgnoringAsciiCase(extension, "BundledMesh")) return MeshKind::BundledMesh;
    if (equalsIgnoringAsciiCase(extension, "SkinnedMesh")) return MeshKind::SkinnedMesh;
    if (equalsIgnoringAsciiCase(extension, "CollisionMesh")) return MeshKind::CollisionMesh;
    return MeshKind::Unknown;
}

bool isHandledKind(MeshKind kind) {
    for (const MeshKind handled : handledKinds)
        if (kind == handled) return true;
    return false;
}

}  // namespace morv
