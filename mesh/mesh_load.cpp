// Walks a mesh file's geometry part to its material section and parses the
// materials. Geometry is stepped over by arithmetic on its counts, never
// read; every step goes through the bounded cursor.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "io/console.h"
#include "io/message_texts.h"
#include "io/platform.h"
#include "mesh/byte_cursor.h"
#include "mesh/mesh_file.h"
#include "mesh/mesh_kind.h"
#include "mesh/mesh_layout.h"

namespace morv {
namespace {

// Direct3D 9 primitive types, for the unsupported-primitive message.
constexpr std::array<const char*, 8> primitiveTypeNames = {
    "NONE", "POINTLIST", "LINELIST", "LINESTRIP", "TRIANGLELIST", "TRIANGLESTRIP", "TRIANGLEFAN", "FORCE_DWORD",
};

bool isSupportedKind(MeshKind kind) {
    return kind == MeshKind::StaticMesh || kind == MeshKind::BundledMesh || kind == MeshKind::SkinnedMesh;
}

void warnAboutVersion(std::uint32_t version) {
    if (version != 4 && version != 6 && version != 10 && version != 11)
        streamMessage(text::versionWarning);
}

void reportPrimitiveType(std::uint32_t primitiveType) {
    if (primitiveType == layout::triangleList) return;
    const char* name = primitiveType < primitiveTypeNames.size() ? primitiveTypeNames[primitiveType] : "UNKNOWN";
    const std::string text =
        text::unsupportedPrimitivePrefix + std::to_string(primitiveType) + "]: " + name;
    streamMessage(text.c_str());
}

void reportUnsupportedKind(MeshKind kind) {
    const auto printed = static_cast<std::uint32_t>(static_cast<std::int32_t>(kind));
    const std::string text = text::unsupportedMeshTypePrefix + std::to_string(printed);
    streamMessage(text.c_str());
}

// A name: its length, then that many bytes, of which the value keeps those
// before the first NUL.
void readName(ByteCursor& cursor, const char* lengthField, const char* bytesField, std::string& name) {
    const std::uint32_t length = cursor.readU32(lengthField);
    const auto* bytes = cursor.take(bytesField, length, 1);
    if (bytes == nullptr) return;
    const void* nul = std::memchr(bytes, 0, length);
    const std::size_t kept = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes) : length;
    name.assign(reinterpret_cast<const char*>(bytes), kept);
}

void readWords(ByteCursor& cursor, const char* field, std::array<std::uint32_t, 6>& words) {
    const auto* bytes = cursor.take(field, layout::trailerWordCount, layout::wordSize);
    if (bytes == nullptr) return;
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = layout::decodeWord(bytes + layout::wordSize * i);
}

void readMaterialBlock(ByteCursor& cursor, MeshKind kind, std::uint32_t version, Material& material) {
    material.type = layout::hasMaterialType(kind) ? static_cast<std::int32_t>(cursor.readU32("type")) : 0;
    readName(cursor, "shaderNameLength", "shaderName", material.shader);
    readName(cursor, "techniqueNameLength", "techniqueName", material.technique);
    const std::uint32_t textureCount = cursor.readU32("textureCount");
    if (!cursor.canHold("textureNames", textureCount, layout::wordSize)) return;
    material.textures.resize(textureCount);
    for (std::string& texture : material.textures) {
        readName(cursor, "textureNameLength", "textureName", texture);
        if (!cursor.ok()) return;
    }
    readWords(cursor, "trailerWords", material.trailerWords);
    if (layout::hasExtraTrailer(kind, version)) readWords(cursor, "extraTrailerWords", material.extraTrailerWords);
}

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

}  // namespace

int MeshFile::load(const char* path) {
    materialSectionOffset = 0;
    materialSectionEnd = 0;
    kind = meshKindFromPath(path);
    file.reset(platform::openForReading(path));
    // Unbuffered: positioned reads bypass the stream, and finding the length
    // must not read ahead.
    if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
    std::uint64_t length = 0;
    if (file && platform::fileLength(file.get(), length)) {
        if (length == 0) {
            // An empty file is unreadable, as a read of one zero-byte item delivers nothing.
            streamMessage(text::fileOpenFailed);
            return -1;
        }
        FileRangeSource source(file.get(), length);
        return parse(source);
    }
    // A pipe cannot be read in ranges: it is read to its end.
    if (!file || buffer.readWhole(file.get()) != 0) {
        streamMessage(text::fileOpenFailed);
        return -1;
    }
    file.reset();
    return parse();
}

int MeshFile::parse() {
    MemorySource source(buffer.data.get(), buffer.size);
    return parse(source);
}

int MeshFile::parse(ByteSource& source) {
    materialSectionOffset = 0;
    materialSectionEnd = 0;
    materials.clear();
    lodCounts.clear();
    size = source.size();
    ByteCursor cursor(source);
    const auto fail = [&]() {
        const CursorFailure& failure = cursor.failure();
        streamMessage(failure.unreadable ? text::fileOpenFailed : corruptMeshMessage(failure).c_str());
        materials.clear();
        return -1;
    };

    cursor.readU32("headerWordA");
    version = cursor.readU32("version");
    if (!cursor.ok()) return fail();
    warnAboutVersion(version);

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
    const std::uint32_t primitiveType = cursor.readU32("primitiveType");
    if (!cursor.ok()) return fail();
    reportPrimitiveType(primitiveType);

    const std::uint32_t vertexStride = cursor.readU32("vertexStride");
    const std::uint32_t vertexCount = cursor.readU32("vertexCount");
    cursor.skip("vertexData", vertexCount, vertexStride);
    const std::uint32_t indexCount = cursor.readU32("indexCount");
    cursor.skip("indexData", indexCount, layout::indexSize);
    if (layout::hasPostIndexWord(kind)) cursor.readU32("postIndexWord");
    if (!cursor.ok()) return fail();

    for (std::uint32_t g = 0; g < geomCount; ++g) {
        for (std::uint32_t level = 0; level < lodCounts[g]; ++level) {
            if (!isSupportedKind(kind)) {
                reportUnsupportedKind(kind);
                materials.clear();
                return -1;
            }
            if (!skipLevelGeometry(cursor, kind, version)) return fail();
        }
    }
    const std::uint64_t sectionOffset = cursor.offset();

    const std::uint32_t blockSize = layout::minimumMaterialBlockSize(kind, version);
    materials.resize(geomCount);
    for (std::uint32_t g = 0; g < geomCount; ++g) {
        materials[g].resize(lodCounts[g]);
        for (LodNode& level : materials[g]) {
            const std::uint32_t materialCount = cursor.readU32("materialCount");
            if (!cursor.canHold("materialBlocks", materialCount, blockSize)) return fail();
            level.resize(materialCount);
            for (Material& material : level) {
                readMaterialBlock(cursor, kind, version, material);
                if (!cursor.ok()) return fail();
            }
        }
    }
    materialSectionOffset = sectionOffset;
    materialSectionEnd = cursor.offset();
    return 0;
}

}  // namespace morv
