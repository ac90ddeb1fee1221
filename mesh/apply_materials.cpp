// Checks a text's MaterialSet against the mesh, merges it, and replaces the
// mesh file safely.
#include <algorithm>
#include <cstdio>

#include "io/console.h"
#include "io/detail_texts.h"
#include "io/message_texts.h"
#include "io/platform.h"
#include "io/replacement_file.h"
#include "mesh/mesh_file.h"

namespace morv {
namespace {

// Whether the mesh's material blocks hold a type, so that a changed type
// reaches the file.
enum class TypeField { Stored, Absent };

class Merger {
public:
    Merger(const MergeListener& listener, TypeField typeField) : listener_(listener), typeField_(typeField) {}

    // Compares structure and merges level by level, in file order, so that
    // the texture warnings of earlier materials come before a later mismatch.
    // Returns 0 when the structures agree, -2 after a mismatch message.
    int checkAndMerge(const MaterialSet& text, MaterialSet& mesh) {
        if (text.size() != mesh.size())
            return differs(text::differentGeomCount, {CountKind::GeomNodes, {}, text.size(), mesh.size()});
        for (std::size_t g = 0; g < mesh.size(); ++g) {
            if (text[g].size() != mesh[g].size())
                return differs(text::differentLodCount, {CountKind::Levels, {g, 0, 0}, text[g].size(), mesh[g].size()});
            for (std::size_t l = 0; l < mesh[g].size(); ++l) {
                if (text[g][l].size() != mesh[g][l].size())
                    return differs(text::differentMaterialCount,
                                   {CountKind::Materials, {g, l, 0}, text[g][l].size(), mesh[g][l].size()});
                for (std::size_t m = 0; m < mesh[g][l].size(); ++m)
                    mergeMaterial({g, l, m}, text[g][l][m], mesh[g][l][m]);
            }
        }
        return 0;
    }

private:
    int differs(const char* message, const CountDifference& difference) {
        formattedMessage("%s", message);
        if (listener_.countDiffers) listener_.countDiffers(difference);
        return -2;
    }

    void changeName(const MaterialPlace& place, MaterialField field, std::size_t index, const std::string& from,
                    std::string& to) {
        if (from == to) return;
        if (listener_.valueChanges) listener_.valueChanges(ValueChange{place, field, index, to, from});
        to = from;
    }

    // Takes the text's names and type over into the mesh's material; the mesh
    // keeps its number of textures, and its own names where the text has fewer.
    void mergeMaterial(const MaterialPlace& place, const Material& text, Material& mesh) {
        changeName(place, MaterialField::Shader, 0, text.shader, mesh.shader);
        changeName(place, MaterialField::Technique, 0, text.technique, mesh.technique);
        if (text.type != mesh.type && typeField_ == TypeField::Stored && listener_.valueChanges)
            listener_.valueChanges(ValueChange{place, MaterialField::Type, 0, {}, {}, mesh.type, text.type});
        mesh.type = text.type;
        if (text.textures.size() != mesh.textures.size()) {
            formattedMessage(text::differentTextureCount);
            if (listener_.countDiffers)
                listener_.countDiffers({CountKind::Textures, place, text.textures.size(), mesh.textures.size()});
        }
        const std::size_t shared = std::min(text.textures.size(), mesh.textures.size());
        for (std::size_t t = 0; t < shared; ++t)
            changeName(place, MaterialField::Texture, t, text.textures[t], mesh.textures[t]);
    }

    const MergeListener& listener_;
    TypeField typeField_;
};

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
    return applyMaterials(meshPath, set, MergeListener{});
}

int MeshFile::checkMaterials(const char* meshPath, const MaterialSet& set, const MergeListener& listener) {
    if (load(meshPath) != 0) return -1;
    Merger merger(listener, kind == MeshKind::SkinnedMesh ? TypeField::Absent : TypeField::Stored);
    return merger.checkAndMerge(set, materials);
}

int MeshFile::writeReplacement(const char* meshPath, const MaterialSet& set, const MergeListener& listener,
                               ReplacementFile& replacement) {
    if (load(meshPath) != 0) return -1;
    Merger merger(listener, kind == MeshKind::SkinnedMesh ? TypeField::Absent : TypeField::Stored);
    if (const int result = merger.checkAndMerge(set, materials); result != 0) return result;

    if (replacement.begin(meshPath, ReplacementFile::Mode::Binary, ReplacementFile::SpecialTarget::Refuse) != 0) {
        formattedMessage(text::couldNotCreateFile, meshPath);
        detailMessage(meshPath, detail::ioFailure(replacement.failure()));
        return -1;
    }
    std::FILE* out = replacement.stream();
    const bool written = copyBytes(0, materialSectionOffset, out) && writeMaterialSection(out) &&
                         copyBytes(materialSectionEnd, size - materialSectionEnd, out);
    // A failed write's reason is the system's last one until anything else fails.
    const IoFailure why = written ? IoFailure{} : IoFailure{IoStep::Write, platform::lastSystemError()};
    // The mesh is closed before the temporary takes its place: Windows does
    // not rename over a file that is still open.
    file.reset();
    if (!written) {
        formattedMessage(text::unableToWriteData);
        detailMessage(meshPath, detail::ioFailure(why));
        return -1;
    }
    return 0;
}

int MeshFile::applyMaterials(const char* meshPath, const MaterialSet& set, const MergeListener& listener) {
    ReplacementFile replacement;
    if (const int result = writeReplacement(meshPath, set, listener, replacement); result != 0) return result;
    if (replacement.commit(ReplacementFile::Durability::Synced) != 0) {
        formattedMessage(text::unableToWriteData);
        detailMessage(meshPath, detail::ioFailure(replacement.failure()));
        return -1;
    }
    return 0;
}

int MeshFile::applyMaterials(const char* meshPath, const MaterialSet& set, const MergeListener& listener,
                             DeferredPublish& deferred) {
    deferred.waiting = false;
    if (const int result = writeReplacement(meshPath, set, listener, deferred.file); result != 0) return result;
    if (deferred.file.finish(ReplacementFile::Durability::Unsynced) != 0) {
        formattedMessage(text::unableToWriteData);
        detailMessage(meshPath, detail::ioFailure(deferred.file.failure()));
        return -1;
    }
    deferred.waiting = true;
    return 0;
}

int MeshFile::publishDeferred(const char* meshPath, DeferredPublish& deferred) {
    const bool waiting = deferred.waiting;
    deferred.waiting = false;
    if (!waiting) {
        formattedMessage(text::unableToWriteData);
        detailMessage(meshPath, detail::groupSyncFailed);
        return -1;
    }
    if (deferred.file.publish(ReplacementFile::Durability::Unsynced) != 0) {
        formattedMessage(text::unableToWriteData);
        detailMessage(meshPath, detail::ioFailure(deferred.file.failure()));
        return -1;
    }
    return 0;
}

}  // namespace morv
