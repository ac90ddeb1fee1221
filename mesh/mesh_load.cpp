// Walks a mesh file's geometry part to its material section and parses the
// materials. Geometry is stepped over by arithmetic on its counts, never
// copied; every step goes through the bounded cursor.
#include <array>
#include <cstring>
#include <string>

#include "mesh/byte_cursor.h"
#include "mesh/mesh_file.h"
#include "mesh/mesh_kind.h"
#include "io/console.h"
#include "io/message_texts.h"

namespace morv {
namespace {

// Direct3D 9 primitive types, for the unsupported-primitive message.
constexpr std::array<const char*, 8> primitiveTypeNames = {
    "NONE", "POINTLIST", "LINELIST", "LINESTRIP", "TRIANGLELIST", "TRIANGLESTRIP", "TRIANGLEFAN", "FORCE_DWORD",
};

constexpr std::uint32_t triangleList = 4;
constexpr std::uint32_t staticEntrySize = 64;
constexpr std::uint32_t skinnedItemSize = 68;
constexpr std::uint32_t trailerSize = 24;

bool isSupportedKind(MeshKind kind) {
    return kind == MeshKind::StaticMesh || kind == MeshKind::BundledMesh || kind == MeshKind::SkinnedMesh;
}

bool hasExtraTrailer(MeshKind kind, std::uint32_t version) {
    return kind == MeshKind::StaticMesh && version >= 11;
}

void warnAboutVersion(std::uint32_t version) {
    if (version != 4 && version != 6 && version != 10 && version != 11)
        streamMessage(text::versionWarning);
}

void reportPrimitiveType(std::uint32_t primitiveType) {
    if (primitiveType == triangleList) return;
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

std::uint32_t wordAt(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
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
    const auto* bytes = cursor.take(field, 6, 4);
    if (bytes == nullptr) return;
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = wordAt(bytes + 4 * i);
}

void readMaterialBlock(ByteCursor& cursor, MeshKind kind, std::uint32_t version, Material& material) {
    material.type = kind == MeshKind::SkinnedMesh ? 0 : static_cast<std::int32_t>(cursor.readU32("type"));
    readName(cursor, "shaderNameLength", "shaderName", material.shader);
    readName(cursor, "techniqueNameLength", "techniqueName", material.technique);
    const std::uint32_t textureCount = cursor.readU32("textureCount");
    if (!cursor.canHold("textureNames", textureCount, 4)) return;
    material.textures.resize(textureCount);
    for (std::string& texture : material.textures) {
        readName(cursor, "textureNameLength", "textureName", texture);
        if (!cursor.ok()) return;
    }
    readWords(cursor, "trailerWords", material.trailerWords);
    if (hasExtraTrailer(kind, version)) readWords(cursor, "extraTrailerWords", material.extraTrailerWords);
}

// The smallest material block this kind and version can have: every name
// empty, no textures.
std::uint32_t minimumBlockSize(MeshKind kind, std::uint32_t version) {
    std::uint32_t size = 4 + 4 + 4 + trailerSize;
    if (kind != MeshKind::SkinnedMesh) size += 4;
    if (hasExtraTrailer(kind, version)) size += trailerSize;
    return size;
}

// Steps over one level's geometry record and its tail. Returns false once
// the cursor has failed.
bool skipLevelGeometry(ByteCursor& cursor, MeshKind kind, std::uint32_t version) {
    const std::uint32_t recordSize = version < 10 ? 40 : 28;
    const auto* record = cursor.take("lodGeometryRecord", 1, recordSize);
    if (record == nullptr) return false;
    const std::uint32_t lodEntryCount = wordAt(record + recordSize - 4);
    if (kind == MeshKind::StaticMesh) {
        cursor.take("staticEntries", lodEntryCount, staticEntrySize);
    } else if (kind == MeshKind::SkinnedMesh) {
        if (!cursor.canHold("skinnedEntries", lodEntryCount, 4)) return false;
        for (std::uint32_t e = 0; e < lodEntryCount && cursor.ok(); ++e) {
            const std::uint32_t itemCount = cursor.readU32("skinnedItemCount");
            cursor.take("skinnedItems", itemCount, skinnedItemSize);
        }
    }
    return cursor.ok();
}

}  // namespace

int MeshFile::load(const char* path, std::uint64_t& materialSectionOffset) {
    materialSectionOffset = 0;
    kind = meshKindFromPath(path);
    if (buffer.readWholeFile(path) != 0) {
        streamMessage(text::fileOpenFailed);
        return -1;
    }
    return parse(materialSectionOffset);
}

int MeshFile::parse(std::uint64_t& materialSectionOffset) {
    materialSectionOffset = 0;
    materials.clear();
    lodCounts.clear();
    ByteCursor cursor(buffer.data.get(), buffer.size);
    const auto fail = [&]() {
        streamMessage(corruptMeshMessage(cursor.failure()).c_str());
        materials.clear();
        return -1;
    };

    cursor.readU32("headerWordA");
    version = cursor.readU32("version");
    if (!cursor.ok()) return fail();
    warnAboutVersion(version);

    cursor.take("headerWords", 3, 4);
    cursor.readU8("headerByte");
    geomCount = cursor.readU32("geomCount");
    const auto* lodCountBytes = cursor.take("lodCounts", geomCount, 4);
    if (lodCountBytes == nullptr) return fail();
    lodCounts.resize(geomCount);
    for (std::uint32_t g = 0; g < geomCount; ++g) lodCounts[g] = wordAt(lodCountBytes + 4 * g);

    const std::uint32_t attributeCount = cursor.readU32("attributeCount");
    cursor.take("vertexAttributes", attributeCount, 8);
    const std::uint32_t primitiveType = cursor.readU32("primitiveType");
    if (!cursor.ok()) return fail();
    reportPrimitiveType(primitiveType);

    const std::uint32_t vertexStride = cursor.readU32("vertexStride");
    const std::uint32_t vertexCount = cursor.readU32("vertexCount");
    cursor.take("vertexData", vertexCount, vertexStride);
    const std::uint32_t indexCount = cursor.readU32("indexCount");
    cursor.take("indexData", indexCount, 2);
    if (kind != MeshKind::SkinnedMesh) cursor.readU32("postIndexWord");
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

    const std::uint32_t blockSize = minimumBlockSize(kind, version);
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
    materialSectionEnd = cursor.offset();
    materialSectionOffset = sectionOffset;
    return 0;
}

}  // namespace morv
