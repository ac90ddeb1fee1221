// Serialises the pieces of a material section in the layout the loader reads.
#include "mesh/mesh_file.h"
#include "mesh/mesh_layout.h"

namespace morv {
namespace {

void appendWord(std::vector<std::uint8_t>& out, std::uint32_t word) {
    std::uint8_t bytes[layout::wordSize];
    layout::encodeWord(word, bytes);
    out.insert(out.end(), bytes, bytes + layout::wordSize);
}

void appendName(std::vector<std::uint8_t>& out, const std::string& name) {
    // The length counts the name's bytes with no terminator: "abc" gives the word 3, then three
    // bytes. readName stops at that length, so it needs no NUL.
    appendWord(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

}  // namespace

// Goes before a level's blocks; as many blocks must follow, since the walk reads exactly that
// number.
void appendMaterialCount(std::size_t count, std::vector<std::uint8_t>& out) {
    appendWord(out, static_cast<std::uint32_t>(count));
}

void appendMaterialBlock(const Material& material, MeshKind kind, std::uint32_t version,
                         std::vector<std::uint8_t>& out) {
    // Fields must keep the order of readMaterialBlock. A type written for a kind without one would
    // be read as the shader name's length.
    if (layout::hasMaterialType(kind)) appendWord(out, static_cast<std::uint32_t>(material.type));
    appendName(out, material.shader);
    appendName(out, material.technique);
    appendWord(out, static_cast<std::uint32_t>(material.textures.size()));
    for (const std::string& texture : material.textures) appendName(out, texture);
    for (std::uint32_t word : material.trailerWords) appendWord(out, word);
    // Same test as the reader's: without it the next block would start at the wrong offset.
    if (layout::hasExtraTrailer(kind, version))
        for (std::uint32_t word : material.extraTrailerWords) appendWord(out, word);
}

}  // namespace morv
