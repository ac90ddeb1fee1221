// Walks a mesh file's geometry part to its material section and parses the
// materials. Geometry is stepped over by arithmetic on its counts, never
// read; every step goes through the bounded cursor.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "mesh/byte_cursor.h"
#include "mesh/material_walk.h"
#include "mesh/mesh_details.h"
#include "mesh/mesh_file.h"
#include "mesh/mesh_kind_from_path.h"
#include "mesh/mesh_layout.h"
#include "messages/console.h"
#include "messages/detail_texts.h"
#include "messages/message_texts.h"
#include "platform/platform.h"

namespace morv {
namespace {

// Direct3D 9 primitive types, for the unsupported-primitive message.
constexpr std::array<const char*, 8> primitiveTypeNames = {
    "NONE", "POINTLIST", "LINELIST", "LINESTRIP", "TRIANGLELIST", "TRIANGLESTRIP", "TRIANGLEFAN", "FORCE_DWORD",
};

// Each message has its detail line on standard error, for a file that has a
// name (bytes parsed from memory have none).
void detail(std::string_view file, const std::string& what) {
    if (!file.empty()) detailMessage(file, what);
}

void warnAboutVersion(std::string_view file, std::uint32_t version) {
    if (version == 4 || version == 6 || version == 10 || version == 11) return;
    streamMessage(text::versionWarning);
    detail(file, detail::unexpectedVersion(version));
}

void reportPrimitiveType(std::string_view file, std::uint64_t offset, std::uint32_t primitiveType) {
    if (primitiveType == layout::triangleList) return;
    const char* name = primitiveType < primitiveTypeNames.size() ? primitiveTypeNames[primitiveType] : "UNKNOWN";
    const std::string text = text::unsupportedPrimitivePrefix + std::to_string(primitiveType) + "]: " + name;
    streamMessage(text.c_str());
    detail(file, detail::unsupportedPrimitive(offset, primitiveType, name));
}

void reportUnsupportedKind(std::string_view file, MeshKind kind) {
    const auto printed = static_cast<std::uint32_t>(static_cast<std::int32_t>(kind));
    const std::string text = text::unsupportedMeshTypePrefix + std::to_string(printed);
    streamMessage(text.c_str());
    detail(file, detail::unsupportedKind(kind == MeshKind::CollisionMesh ? "CollisionMesh" : ""));
}

void reportFailure(std::string_view file, const CursorFailure& failure) {
    reportCursorFailure(failure);
    // A read that failed gets its reason from load; a field past the end, here.
    if (!failure.unreadable)
        detail(file, detail::corruptMesh(failure.field, failure.offset, failure.needed, failure.remaining));
}

// Builds the MeshFile's own MaterialSet.
class SetSink {
public:
    explicit SetSink(MaterialSet& set) : set_(set) {}
    void geom(std::uint32_t levelCount) { set_.emplace_back().reserve(levelCount); }
    void level(std::uint32_t materialCount) { set_.back().emplace_back().reserve(materialCount); }
    void material(std::int32_t type) {
        current_ = &set_.back().back().emplace_back();
        current_->type = type;
    }
    void shader(std::string_view name) { current_->shader = name; }
    void technique(std::string_view name) { current_->technique = name; }
    void textureCount(std::uint32_t count) { current_->textures.reserve(count); }
    void texture(std::string_view name) { current_->textures.emplace_back(name); }
    void trailer(const walk::Words& words, const walk::Words* extra) {
        current_->trailerWords = words;
        if (extra != nullptr) current_->extraTrailerWords = *extra;
    }

private:
    MaterialSet& set_;
    Material* current_ = nullptr;
};

// Steps over one level's geometry record and its tail. Returns false once
// the cursor has failed.
bool skipLevelGeometry(ByteCursor& cursor, MeshKind kind, std::uint32_t version) {
    const std::uint32_t recordSize = layout::lodRecordSize(version);
    const auto* record = cursor.take("lodGeometryRecord", 1, recordSize);
    if (record == nullptr) return false;
    const std::uint32_t lodEntryCount = layout::decodeWord(record + recordSize - layout::wordSize);
    if (kind == MeshKind::StaticMesh) {
        cursor.skip("staticEntries", lodEntryCount, layout::staticEntrySize);
    } else if (kind == MeshKind::SkinnedMesh) {
        if (!cursor.canHold("skinnedEntries", lodEntryCount, layout::wordSize)) return false;
        for (std::uint32_t e = 0; e < lodEntryCount && cursor.ok(); ++e) {
            const std::uint32_t itemCount = cursor.readU32("skinnedItemCount");
            cursor.skip("skinnedItems", itemCount, layout::skinnedItemSize);
        }
    }
    return cursor.ok();
}

// Walks the material section (walk(sink) for the sink keep asks for) into
// materials, which stays empty unless the whole section was kept.
template <typename Walk>
bool walkKeeping(MeshFile::Materials keep, MaterialSet& materials, Walk walk) {
    materials.clear();
    if (keep == MeshFile::Materials::CheckOnly) {
        walk::CheckOnly sink;
        return walk(sink);
    }
    SetSink sink(materials);
    if (walk(sink)) return true;
    materials.clear();
    return false;
}

}  // namespace

bool MeshFile::load(const char* path, Materials keep) {
    materials.clear();
    if (!loadUpToMaterials(path)) return false;
    return walkKeeping(keep, materials, [this](auto& sink) { return loadMaterials(sink); });
}

bool MeshFile::loadUpToMaterials(const char* path) {
    materialSectionOffset = 0;
    materialSectionEnd = 0;
    name = path;
    kind = meshKindFromPath(path);
    const auto unreadable = [path](const IoFailure& why) {
        streamMessage(text::fileOpenFailed);
        detailMessage(path, detail::ioFailure(why));
        return false;
    };
    if (*path == '\0') return unreadable({IoStep::EmptyPath, 0});
    file.reset(platform::openForReading(path));
    if (!file) return unreadable({IoStep::Open, platform::lastSystemError()});
    // Unbuffered: positioned reads bypass the stream, and finding the length
    // must not read ahead.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    std::uint64_t length = 0;
    if (platform::fileLength(file.get(), length)) {
        // An empty file is unreadable, as a read of one zero-byte item delivers nothing.
        if (length == 0) return unreadable({IoStep::Empty, 0});
        ByteSource source = ByteSource::fileRanges(file.get(), length);
        if (parseUpToMaterials(source)) return true;
        reportReadFailure(source);
        return false;
    }
    // A pipe cannot be read in ranges: it is read to its end.
    IoFailure why;
    if (!buffer.readWhole(file.get(), why)) return unreadable(why);
    file.reset();
    ByteSource source = ByteSource::inMemory(buffer.data.get(), buffer.size);
    return parseUpToMaterials(source);
}

// parseUpToMaterials and walkSection have printed their message; a read that
// failed also gets its reason.
void MeshFile::reportReadFailure(const ByteSource& source) const {
    if (!source.readFailed()) return;
    const std::uint32_t code = source.readFailureCode();
    detailMessage(name, detail::ioFailure({code != 0 ? IoStep::Read : IoStep::ShortRead, code}));
}

bool MeshFile::parse(ByteSource& source, Materials keep) {
    materials.clear();
    if (!parseUpToMaterials(source)) return false;
    return walkKeeping(keep, materials, [this, &source](auto& sink) { return walkSection(source, sink); });
}

void MeshFile::reportSectionFailure(const CursorFailure& failure) const { reportFailure(name, failure); }

ByteSource MeshFile::loadedBytes() const {
    if (file) return ByteSource::fileRanges(file.get(), size);
    return ByteSource::inMemory(buffer.data.get(), buffer.size);
}

bool MeshFile::parseUpToMaterials(ByteSource& source) {
    materialSectionOffset = 0;
    materialSectionEnd = 0;
    lodCounts.clear();
    size = source.size();
    ByteCursor cursor(source);
    const auto fail = [&]() {
        reportFailure(name, cursor.failure());
        return false;
    };

    cursor.readU32("headerWordA");
    version = cursor.readU32("version");
    if (!cursor.ok()) return fail();
    warnAboutVersion(name, version);

    cursor.skip("headerWords", 3, layout::wordSize);
    cursor.readU8("headerByte");
    geomCount = cursor.readU32("geomCount");
    const auto* lodCountBytes = cursor.take("lodCounts", geomCount, layout::wordSize);
    if (lodCountBytes == nullptr) return fail();
    lodCounts.resize(geomCount);
    for (std::uint32_t g = 0; g < geomCount; ++g)
        lodCounts[g] = layout::decodeWord(lodCountBytes + layout::wordSize * g);

    const std::uint32_t attributeCount = cursor.readU32("attributeCount");
    cursor.skip("vertexAttributes", attributeCount, layout::vertexAttributeSize);
    const std::uint64_t primitiveTypeOffset = cursor.offset();
    const std::uint32_t primitiveType = cursor.readU32("primitiveType");
    if (!cursor.ok()) return fail();
    reportPrimitiveType(name, primitiveTypeOffset, primitiveType);

    const std::uint32_t vertexStride = cursor.readU32("vertexStride");
    const std::uint32_t vertexCount = cursor.readU32("vertexCount");
    cursor.skip("vertexData", vertexCount, vertexStride);
    const std::uint32_t indexCount = cursor.readU32("indexCount");
    cursor.skip("indexData", indexCount, layout::indexSize);
    if (layout::hasPostIndexWord(kind)) cursor.readU32("postIndexWord");
    if (!cursor.ok()) return fail();

    for (std::uint32_t g = 0; g < geomCount; ++g) {
        for (std::uint32_t level = 0; level < lodCounts[g]; ++level) {
            if (!isHandledKind(kind)) {
                reportUnsupportedKind(name, kind);
                return false;
            }
            if (!skipLevelGeometry(cursor, kind, version)) return fail();
        }
    }
    sectionStart_ = cursor.offset();
    return true;
}

}  // namespace morv
