// The walk over a material section that the loader and the streaming export
// share. It hands each field to a sink as soon as it has been read, so that
// a sink which writes names out at once holds none of them. A name is a view
// into the cursor's window, valid only until the sink's call returns.
//
// A sink has these members (a template parameter, so that the walk's calls
// of a field, made for every field of every material, are direct ones the
// compiler can inline):
//   geom(levelCount), level(materialCount), material(type),
//   shader(name), technique(name), textureCount(count), texture(name),
//   trailer(words, extra)   with extra nullptr where none are stored.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "mesh/byte_cursor.h"
#include "mesh/merge_listener.h"
#include "mesh/mesh_layout.h"
#include "model/mesh_kind.h"

namespace morv::walk {

using Words = std::array<std::uint32_t, layout::trailerWordCount>;

// The bytes before the first NUL of length bytes, read eight at a time:
// names are short, and a call to memchr for each cost more than the search.
// In a word's zero-byte mask only bytes above a zero can be marked falsely,
// so its lowest mark is the first zero (the word read little-endian).
inline std::size_t bytesBeforeNul(const std::uint8_t* bytes, std::size_t length) {
    constexpr std::size_t wordSize = sizeof(std::uint64_t);
    const auto zeroMarks = [bytes](std::size_t at) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, wordSize);
        return (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
    };
    if (length < wordSize || std::endian::native != std::endian::little) {
        for (std::size_t at = 0; at < length; ++at)
            if (bytes[at] == 0) return at;
        return length;
    }
    std::size_t at = 0;
    for (; length - at > wordSize; at += wordSize)
        if (const std::uint64_t marks = zeroMarks(at))
            return at + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    // The last eight bytes, overlapping those searched already: none of
    // those is a zero, so none is marked.
    const std::size_t last = length - wordSize;
    if (const std::uint64_t marks = zeroMarks(last))
        return last + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    return length;
}

// A name: its length, then that many bytes, of which the value keeps those
// before the first NUL.
inline std::string_view readName(ByteCursor& cursor, const char* lengthField, const char* bytesField) {
    const std::uint32_t length = cursor.readU32(lengthField);
    const auto* bytes = cursor.take(bytesField, length, 1);
    if (bytes == nullptr) return {};
    return std::string_view(reinterpret_cast<const char*>(bytes), bytesBeforeNul(bytes, length));
}

inline bool readWords(ByteCursor& cursor, const char* field, Words& words) {
    const auto* bytes = cursor.take(field, layout::trailerWordCount, layout::wordSize);
    if (bytes == nullptr) return false;
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = layout::decodeWord(bytes + layout::wordSize * i);
    return true;
}

// One material block. Returns false once the cursor has failed.
// A name's bytes read but not looked at, for a sink that ignores names.
inline std::string_view readUnusedName(ByteCursor& cursor, const char* lengthField, const char* bytesField) {
    const std::uint32_t length = cursor.readU32(lengthField);
    cursor.take(bytesField, length, 1);
    return {};
}

// A sink that declares "static constexpr bool ignoresNames = true" gets
// empty names, and the bytes are not searched for a NUL.
template <typename Sink>
constexpr auto nameReader() {
    if constexpr (requires { Sink::ignoresNames; }) return &readUnusedName;
    else return &readName;
}

template <typename Sink>
bool readMaterialBlock(ByteCursor& cursor, MeshKind kind, std::uint32_t version, Sink& sink) {
    constexpr auto name = nameReader<Sink>();
    const std::int32_t type = layout::hasMaterialType(kind) ? static_cast<std::int32_t>(cursor.readU32("type")) : 0;
    if (!cursor.ok()) return false;
    sink.material(type);
    const std::string_view shader = name(cursor, "shaderNameLength", "shaderName");
    if (!cursor.ok()) return false;
    sink.shader(shader);
    const std::string_view technique = name(cursor, "techniqueNameLength", "techniqueName");
    if (!cursor.ok()) return false;
    sink.technique(technique);
    const std::uint32_t textureCount = cursor.readU32("textureCount");
    if (!cursor.canHold("textureNames", textureCount, layout::wordSize)) return false;
    sink.textureCount(textureCount);
    for (std::uint32_t t = 0; t < textureCount; ++t) {
        const std::string_view texture = name(cursor, "textureNameLength", "textureName");
        if (!cursor.ok()) return false;
        sink.texture(texture);
    }
    Words words{};
    Words extra{};
    if (!readWords(cursor, "trailerWords", words)) return false;
    const bool hasExtra = layout::hasExtraTrailer(kind, version);
    if (hasExtra && !readWords(cursor, "extraTrailerWords", extra)) return false;
    sink.trailer(words, hasExtra ? &extra : nullptr);
    return true;
}

// The whole section, from the cursor on: per geometry node its lodCounts
// levels, per level a materialCount (refused before anything is made for it
// when that many blocks cannot follow) and its blocks. Returns false once
// the cursor has failed.
template <typename Sink>
bool readMaterialSection(ByteCursor& cursor, MeshKind kind, std::uint32_t version,
                         const std::vector<std::uint32_t>& lodCounts, Sink& sink) {
    const std::uint32_t blockSize = layout::minimumMaterialBlockSize(kind, version);
    for (const std::uint32_t levels : lodCounts) {
        sink.geom(levels);
        for (std::uint32_t level = 0; level < levels; ++level) {
            const std::uint32_t materialCount = cursor.readU32("materialCount");
            if (!cursor.canHold("materialBlocks", materialCount, blockSize)) return false;
            sink.level(materialCount);
            for (std::uint32_t m = 0; m < materialCount; ++m)
                if (!readMaterialBlock(cursor, kind, version, sink)) return false;
        }
    }
    return true;
}

// Where a walk stands, counted from a sink's calls: the node, level and
// material read last (npos before the first) and the index of the
// material's next texture.
struct Position {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    MaterialPlace at{npos, npos, npos};
    std::size_t texture = 0;

    void nextGeom() {
        ++at.geom;
        at.level = npos;
    }
    void nextLevel() {
        ++at.level;
        at.material = npos;
    }
    void nextMaterial() {
        ++at.material;
        texture = 0;
    }
};

// A sink that takes no notice of any field: the base of a sink that wants
// only some of them, which it declares again.
struct NoticesNothing {
    void geom(std::uint32_t) {}
    void level(std::uint32_t) {}
    void material(std::int32_t) {}
    void shader(std::string_view) {}
    void technique(std::string_view) {}
    void textureCount(std::uint32_t) {}
    void texture(std::string_view) {}
    void trailer(const Words&, const Words*) {}
};

// A sink that keeps nothing: the walk then only checks the section.
struct CheckOnly : NoticesNothing {
    static constexpr bool ignoresNames = true;
};

}  // namespace morv::walk
