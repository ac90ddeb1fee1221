// Builds mesh files in code from a readable description, for tests, fuzz
// seeds and benchmarks. Every field of the layout can be set; geometry bytes
// are a deterministic filler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/material_set.h"
#include "model/mesh_kind.h"

namespace morv::testing {

struct MaterialDesc {
    std::int32_t type = 0;  // not stored for SkinnedMesh
    std::string shader;     // stored bytes; may hold NUL
    std::string technique;
    std::vector<std::string> textures;
    std::array<std::uint32_t, 6> trailerWords{};
    std::array<std::uint32_t, 6> extraTrailerWords{};  // stored for StaticMesh of version 11 and above
};

// A material of the given names and type. With marks 0 its trailer words
// are zero; with any other value each word has one of its own (marks * 0x100
// + its place, the extra words 0xE0000000 above), so that a block read or
// written from the wrong material, or a word out of its place, shows.
MaterialDesc materialOf(std::int32_t type, std::string shader, std::string technique, std::vector<std::string> textures,
                        std::uint32_t marks = 0);

// One level's geometry record and materials. The entries are described for
// every kind at once, so that one level serves meshes of each kind: a
// StaticMesh or BundledMesh takes lodEntryCount, a SkinnedMesh one entry per
// skinnedItemCounts value (its lodEntryCount is that list's length).
struct LevelDesc {
    std::uint32_t lodEntryCount = 0;               // StaticMesh: 64-byte entries; BundledMesh: stored only
    std::vector<std::uint32_t> skinnedItemCounts;  // SkinnedMesh: 68-byte items of each entry
    std::array<std::uint32_t, 8> lodWords{};       // all 8 stored below version 10, the first 6 from 10 on
    std::uint32_t lodSkippedWord = 0;              // stored below version 10 only
    std::vector<MaterialDesc> materials;
};

struct GeomDesc {
    std::vector<LevelDesc> levels;
};

struct MeshDesc {
    MeshKind kind = MeshKind::StaticMesh;
    std::uint32_t version = 11;
    // The header words and byte the loader reads past: any value serves.
    std::uint32_t headerWordA = 0x4D4F5256;
    std::uint32_t headerWordB = 1;
    std::uint32_t headerWordC = 2;
    std::uint32_t headerWordD = 3;
    std::uint8_t headerByte = 0;
    std::uint32_t attributeCount = 1;
    std::uint32_t primitiveType = 4;
    std::uint32_t vertexStride = 12;
    std::uint32_t vertexCount = 3;
    std::uint32_t indexCount = 3;
    std::uint32_t postIndexWord = 0;  // not stored for SkinnedMesh
    std::vector<GeomDesc> geoms;      // geomCount and lodCounts follow from these
    std::string trailingBytes;        // after the material section
};

struct BuiltMesh {
    std::vector<std::uint8_t> bytes;
    std::size_t materialSectionOffset = 0;
    std::size_t materialSectionEnd = 0;
};

BuiltMesh buildMesh(const MeshDesc& desc);

// The materials a correct loader finds in the built file: names cut at their
// first NUL, type 0 in SkinnedMesh, extraTrailerWords only where stored.
MaterialSet expectedMaterials(const MeshDesc& desc);

// Draws numbers from a seeded generator or, for fuzzing, from given bytes
// (zeros once they run out).
class Entropy {
public:
    explicit Entropy(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    Entropy(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size), fromBytes_(true) {}

    std::uint32_t next();                      // any 32-bit value
    std::uint32_t below(std::uint32_t bound);  // 0 .. bound-1; 0 when bound is 0
    bool chance(std::uint32_t percent) { return below(100) < percent; }

private:
    std::uint64_t state_ = 0;
    const std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
    bool fromBytes_ = false;
};

// Names that survive export and re-import unchanged: no NUL, CR or LF, and a
// first byte that is not 0x01-0x20. Includes empty names, names over 511
// bytes, '%', blanks inside or at the end, and names that begin with a UTF-8
// letter or another byte of 0x80-0xFF.
std::string roundTripName(Entropy& entropy);

// A random valid mesh of a supported kind whose names all come from
// roundTripName; versions among 4, 5, 6, 10, 11 and 12; sometimes trailing bytes.
MeshDesc randomRoundTripMesh(Entropy& entropy);

// The first randomRoundTripMesh from seed on (seed, seed + 1, ...) of kind
// whose first level has a material, so that an edited text changes it.
MeshDesc meshOfKind(MeshKind kind, std::uint64_t seed);

// A file name extension that gives kind (".mesh" for Unknown).
const char* extensionOf(MeshKind kind);

// The mesh of the shipped example: examples/crate.staticMesh.
MeshDesc crateExample();

}  // namespace morv::testing
