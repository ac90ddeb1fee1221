// Serialises a material section in the layout the loader reads.
#include "mesh/mesh_file.h"

namespace morv {
namespace {

void appendWord(std::vector<std::uint8_t>& out, std::uint32_t word) {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
        static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
    out.insert(out.end(), bytes, bytes + 4);
}

void appendName(std::vector<std::uint8_t>& out, const std::string& name) {
    appendWord(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

// The bytes the section will take, so that out grows once.
std::size_t sectionSize(const MaterialSet& materials, bool withType, bool withExtraTrailer) {
    const std::size_t fixed = std::size_t{withType ? 4u : 0u} + 4 + 4 + 4 + 24 + std::size_t{withExtraTrailer ? 24u : 0u};
    std::size_t size = 0;
    for (const GeomNode& geom : materials) {
        for (const LodNode& level : geom) {
            size += 4;
            for (const Material& material : level) {
                size += fixed + material.shader.size() + material.technique.size();
                for (const std::string& texture : material.textures) size += 4 + texture.size();
            }
        }
    }
    return size;
}

}  // namespace

void appendMaterialCount(std::size_t count, std::vector<std::uint8_t>& out) {
    appendWord(out, static_cast<std::uint32_t>(count));
}

void appendMaterialBlock(const Material& material, MeshKind kind, std::uint32_t version,
                         std::vector<std::uint8_t>& out) {
    if (kind != MeshKind::SkinnedMesh) appendWord(out, static_cast<std::uint32_t>(material.type));
    appendName(out, material.shader);
    appendName(out, material.technique);
    appendWord(out, static_cast<std::uint32_t>(material.textures.size()));
    for (const std::string& texture : material.textures) appendName(out, texture);
    for (std::uint32_t word : material.trailerWords) appendWord(out, word);
    if (kind == MeshKind::StaticMesh && version >= 11)
        for (std::uint32_t word : material.extraTrailerWords) appendWord(out, word);
}

void appendMaterialSection(const MaterialSet& materials, MeshKind kind, std::uint32_t version,
                           std::vector<std::uint8_t>& out) {
    const bool withType = kind != MeshKind::SkinnedMesh;
    const bool withExtraTrailer = kind == MeshKind::StaticMesh && version >= 11;
    out.reserve(out.size() + sectionSize(materials, withType, withExtraTrailer));
    for (const GeomNode& geom : materials) {
        for (const LodNode& level : geom) {
            appendMaterialCount(level.size(), out);
            for (const Material& material : level) appendMaterialBlock(material, kind, version, out);
        }
    }
}

}  // namespace morv
