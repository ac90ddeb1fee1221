/*
 * Puts the problems found in a mesh file into words, with every number in decimal, and returns
 * them as strings for the caller to print or keep. None of these functions checks that the problem
 * exists: the caller must have found it first.
 */
#include "messages/mesh_details.h"

namespace morv::detail {

std::string unexpectedVersion(std::uint32_t version) {
    // The split at 10 must agree with the record size the reader really uses: version 5 is told as
    // 40-byte records, version 12 as 28-byte ones.
    return "version " + std::to_string(version) + " is not 4, 6, 10 or 11; read with the " +
           (version < 10 ? "40-byte level records of the versions below 10" : "28-byte level records of version 10 on");
}

std::string unsupportedPrimitive(std::uint64_t offset, std::uint32_t primitiveType, std::string_view name) {
    return "primitive type " + std::to_string(primitiveType) + " (" + std::string(name) + ") at offset " +
           std::to_string(offset) + " is not 4 (TRIANGLELIST); the materials are read all the same";
}

std::string unsupportedKind(std::string_view kindName) {
    // An empty kindName would leave the sentence without a subject, so it gets its own text.
    const std::string what = kindName.empty() ? std::string("the file name's extension names no mesh kind")
                                              : std::string(kindName) + " files are not supported";
    return what + "; only StaticMesh, BundledMesh and SkinnedMesh files with levels of detail are read";
}

// needed and remaining are both counted in bytes from offset: a field needing 28 with 12 left is
// told with just those numbers.
std::string corruptMesh(std::string_view field, std::uint64_t offset, std::uint64_t needed, std::uint64_t remaining) {
    return std::string(field) + " at offset " + std::to_string(offset) + " needs " + std::to_string(needed) +
           " bytes but the file has " + std::to_string(remaining) + " left: it is cut short or not a mesh of this kind";
}

}  // namespace morv::detail
