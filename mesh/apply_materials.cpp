// Checks a text's MaterialSet against the mesh, merges it, and replaces the
// mesh file safely.
#include <algorithm>
#include <cstdio>

#include "io/console.h"
#include "io/message_texts.h"
#include "io/platform.h"
#include "io/replacement_file.h"
#include "mesh/mesh_file.h"

namespace morv {
namespace {

// Takes the text's names and type over into the mesh's material; the mesh
// keeps its number of textures, and its own names where the text has fewer.
void mergeMaterial(const Material& text, Material& mesh) {
    mesh.shader = text.shader;
    mesh.technique = text.technique;
    mesh.type = text.type;
    if (text.textures.size() != mesh.textures.size())
        formattedMessage(text::differentTextureCount);
    const std::size_t shared = std::min(text.textures.size(), mesh.textures.size());
    for (std::size_t t = 0; t < shared; ++t) mesh.textures[t] = text.textures[t];
}

// Compares structure and merges level by level, in file order, so that the
// texture warnings of earlier materials come before a later mismatch.
// Returns 0 when the structures agree, -2 after a mismatch message.
int checkAndMerge(const MaterialSet& text, MaterialSet& mesh) {
    if (text.size() != mesh.size()) {
        formattedMessage(text::differentGeomCount);
        return -2;
    }
    for (std::size_t g = 0; g < mesh.size(); ++g) {
        if (text[g].size() != mesh[g].size()) {
            formattedMessage(text::differentLodCount);
            return -2;
        }
        for (std::size_t l = 0; l < mesh[g].size(); ++l) {
            if (text[g][l].size() != mesh[g][l].size()) {
                formattedMessage(text::differentMaterialCount);
                return -2;
            }
            for (std::size_t m = 0; m < mesh[g][l].size(); ++m) mergeMaterial(text[g][l][m], mesh[g][l][m]);
        }
    }
    return 0;
}

bool writeAll(std::FILE* stream, const std::uint8_t* bytes, std::size_t length) {
    return length == 0 || std::fwrite(bytes, length, 1, stream) == 1;
}

}  // namespace

bool MeshFile::copyBytes(std::uint64_t offset, std::uint64_t length, std::FILE* stream) const {
    if (file) return platform::copyRange(file.get(), offset, length, stream);
    return writeAll(stream, buffer.data.get() + offset, static_cast<std::size_t>(length));
}

// The new material section goes out in pieces of about 1 MiB, so that it is
// never held whole beside the mesh and both sets.
bool MeshFile::writeMaterialSection(std::FILE* stream) const {
    constexpr std::size_t piece = std::size_t{1} << 20;
    std::vector<std::uint8_t> out;
    out.reserve(piece + 4096);
    for (const GeomNode& geom : materials) {
        for (const LodNode& level : geom) {
            appendMaterialCount(level.size(), out);
            for (const Material& material : level) {
                appendMaterialBlock(material, kind, version, out);
                if (out.size() >= piece) {
                    if (!writeAll(stream, out.data(), out.size())) return false;
                    out.clear();
                }
            }
        }
    }
    return writeAll(stream, out.data(), out.size());
}

int MeshFile::applyMaterials(const char* meshPath, const MaterialSet& set) {
    if (load(meshPath) != 0) return -1;
    if (const int result = checkAndMerge(set, materials); result != 0) return result;

    ReplacementFile replacement;
    if (replacement.begin(meshPath, ReplacementFile::Mode::Binary, ReplacementFile::SpecialTarget::Refuse) != 0) {
        formattedMessage(text::couldNotCreateFile, meshPath);
        return -1;
    }
    std::FILE* out = replacement.stream();
    const bool written = copyBytes(0, materialSectionOffset, out) && writeMaterialSection(out) &&
                         copyBytes(materialSectionEnd, size - materialSectionEnd, out);
    // The mesh is closed before the temporary takes its place: Windows does
    // not rename over a file that is still open.
    file.reset();
    if (!written || replacement.commit(ReplacementFile::Durability::Synced) != 0) {
        formattedMessage(text::unableToWriteData);
        return -1;
    }
    return 0;
}

}  // namespace morv
