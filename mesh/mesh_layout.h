// The sizes and rules of the binary mesh layout, in one place for the
// loader, the material section writer and the test mesh builder.
//
// Little-endian and packed: a header (version at 4, geomCount at 21, then
// geomCount lodCounts), the vertex attributes, vertex and index blocks, a
// postIndexWord (not in SkinnedMesh), one geometry record per level with its
// tail, and then the material section: per level a materialCount and that
// many material blocks.
#pragma once

#include <cstdint>

#include "model/mesh_kind.h"

namespace morv::layout {

constexpr std::uint32_t wordSize = 4;
constexpr std::uint32_t vertexAttributeSize = 8;  // a D3DVERTEXELEMENT9
constexpr std::uint32_t indexSize = 2;
constexpr std::uint32_t staticEntrySize = 64;  // StaticMesh tail: lodEntryCount of these
constexpr std::uint32_t skinnedItemSize = 68;  // SkinnedMesh tail: per entry a count of these
constexpr std::uint32_t trailerWordCount = 6;
constexpr std::uint32_t trailerSize = trailerWordCount * wordSize;
constexpr std::uint32_t triangleList = 4;  // the one supported primitive type

// A level's geometry record: 8 words, a skipped word and lodEntryCount below
// version 10; 6 words and lodEntryCount from 10 on. lodEntryCount is its last word.
constexpr std::uint32_t lodRecordSize(std::uint32_t version) { return version < 10 ? 40 : 28; }

constexpr bool hasPostIndexWord(MeshKind kind) { return kind != MeshKind::SkinnedMesh; }
constexpr bool hasMaterialType(MeshKind kind) { return kind != MeshKind::SkinnedMesh; }

// StaticMesh material blocks of version 11 and later end with six more words.
constexpr bool hasExtraTrailer(MeshKind kind, std::uint32_t version) {
    return kind == MeshKind::StaticMesh && version >= 11;
}

// The smallest material block of this kind and version: every name empty,
// no textures.
constexpr std::uint32_t minimumMaterialBlockSize(MeshKind kind, std::uint32_t version) {
    return (hasMaterialType(kind) ? wordSize : 0) + 3 * wordSize + trailerSize +
           (hasExtraTrailer(kind, version) ? trailerSize : 0);
}

inline std::uint32_t decodeWord(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void encodeWord(std::uint32_t word, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(word);
    p[1] = static_cast<std::uint8_t>(word >> 8);
    p[2] = static_cast<std::uint8_t>(word >> 16);
    p[3] = static_cast<std::uint8_t>(word >> 24);
}

}  // namespace morv::layout
