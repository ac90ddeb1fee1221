/*
 * Tests mesh loading by building small mesh files in memory, parsing them and comparing the
 * result, the section offsets and the printed text. Most tests adjust the MeshDesc from
 * workedMesh, let testing::buildMesh turn it into bytes, and hand those to parseBytes, which
 * returns a ParseResult. Expected values come from three places: offsets worked out by hand,
 * offsets that the builder reports, and testing::expectedMaterials. The hand-worked numbers all
 * rest on the layout of the worked mesh, so changing workedMesh or the defaults of LevelDesc
 * shifts many of them at once. Tests share no state, since each parse starts from its own
 * MeshFile.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "mesh/mesh_file.h"
#include "tests/support/case_name.h"
#include "tests/support/in_memory.h"
#include "tests/support/material_compare.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::GeomDesc;
using testing::LevelDesc;
using testing::MaterialDesc;
using testing::materialOf;
using testing::MeshDesc;

// What one parse leaves behind. The mesh is kept after a failure too, so tests can check that a
// refused file leaves offsets of 0 and no materials from the mesh loaded before it.
struct ParseResult {
    bool parsed = false;
    std::uint64_t materialSectionOffset = 0;
    // Standard output of the parse under test only. The earlier parse in parseBytes runs before
    // the capture starts, so its text would not show up here.
    std::string output;
    MeshFile mesh;
};

// A small good mesh, with a material section after its first byte.
MeshDesc earlierMesh() {
    // Kind and version stay at the defaults of MeshDesc, while parseBytes reads these bytes as a
    // StaticMesh, so the defaults have to suit that kind. The one material gives the section more
    // than its bare count.
    MeshDesc desc;
    LevelDesc level;
    level.lodEntryCount = 1;
    level.materials = {materialOf(1, "a.fx", "A", {"a.dds"})};
    desc.geoms = {GeomDesc{{level}}};
    return desc;
}

// Loads two meshes into the same MeshFile: first the good earlier one, then the bytes under test.
// State that the second load fails to reset therefore shows up as a wrong offset or a leftover
// material. The call inside goes to the helper testing::parseBytes, not back to this function.
ParseResult parseBytes(MeshKind kind, const std::vector<std::uint8_t>& bytes) {
    ParseResult r;
    // A mesh parsed before, so that both offsets are set: every result sets them anew.
    const std::vector<std::uint8_t> before = testing::buildMesh(earlierMesh()).bytes;
    // Guards the setup: with an earlier mesh that failed to load, the offsets would already be 0
    // and the later checks for 0 would prove nothing. Throwing makes gtest report the running test
    // as failed.
    if (!testing::parseBytes(r.mesh, MeshKind::StaticMesh, before.data(), before.size()) ||
        r.mesh.materialSectionEnd() == 0)
        throw std::runtime_error("the earlier mesh does not parse");
    ::testing::internal::CaptureStdout();
    // Runs between starting and ending the capture. gtest allows one stdout capture at a time, so
    // a test must not open its own around parseBytes.
    r.parsed = testing::parseBytes(r.mesh, kind, bytes.data(), bytes.size());
    r.output = ::testing::internal::GetCapturedStdout();
    r.materialSectionOffset = r.mesh.materialSectionOffset();
    return r;
}

// For tests that need only the parse result. Tests that patch or cut the bytes, or compare with
// the offsets of the builder, call buildMesh and parseBytes themselves.
ParseResult parseDesc(const MeshDesc& desc) { return parseBytes(desc.kind, testing::buildMesh(desc).bytes); }

// The mesh of the worked offsets: one node, one level, one attribute,
// stride 12, three vertices, three indices, lodEntryCount 0.
MeshDesc workedMesh(MeshKind kind, std::uint32_t version) {
    // The layout for BundledMesh version 10: geomCount at 21, lodCounts at 25, attributeCount at
    // 29, vertexCount at 49, 36 bytes of vertexData at 53, indexCount at 89, 6 bytes of indexData
    // at 93, postIndexWord at 99, the 28-byte level record at 103 and the material section at 131.
    MeshDesc desc;
    desc.kind = kind;
    desc.version = version;
    desc.geoms = {GeomDesc{{LevelDesc{}}}};
    return desc;
}

// The values below are given by position, so the order of these fields matters. The names end up
// in gtest test names, which must be unique within a suite and made of letters and digits.
struct OffsetCase {
    const char* name;
    MeshKind kind;
    std::uint32_t version;
    std::uint64_t materialSectionOffset;
};

class WorkedOffsets : public ::testing::TestWithParam<OffsetCase> {};

// Checks where the material section starts for the kinds and record sizes that move it. The empty
// output also shows that these versions and the default primitive type cause no message.
TEST_P(WorkedOffsets, MaterialSectionStartsAfterTheGeometryPart) {
    const OffsetCase& c = GetParam();
    const ParseResult r = parseDesc(workedMesh(c.kind, c.version));
    EXPECT_TRUE(r.parsed);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.materialSectionOffset, c.materialSectionOffset);
}

// The index data ends at 99. Bundled and static meshes add a 4-byte postIndexWord, then comes a
// record of 28 bytes in version 10 and 40 bytes in versions 4 and 6. So StaticVersion4 gives 99 +
// 4 + 40 = 143, SkinnedVersion10 gives 99 + 28 = 127 and SkinnedVersion6 gives 99 + 40 = 139.
INSTANTIATE_TEST_SUITE_P(Kinds, WorkedOffsets,
                         ::testing::Values(OffsetCase{"BundledVersion10", MeshKind::BundledMesh, 10, 131},
                                           OffsetCase{"SkinnedVersion10", MeshKind::SkinnedMesh, 10, 127},
                                           OffsetCase{"StaticVersion4", MeshKind::StaticMesh, 4, 143},
                                           OffsetCase{"StaticVersion10", MeshKind::StaticMesh, 10, 131},
                                           OffsetCase{"SkinnedVersion6", MeshKind::SkinnedMesh, 6, 139}),
                         testing::CaseName());

// Cutting the worked BundledMesh file just inside each field shows where the
// walk expects that field.
struct CutCase {
    const char* name;
    // Number of bytes kept from the front of the file. It must stay below the full 135, or the
    // parse would succeed.
    std::size_t length;
    const char* message;
};

class CutWorkedFile : public ::testing::TestWithParam<CutCase> {};

// The message gives the offset where the field begins, not where the file was cut, together with
// the bytes needed and the bytes left. Cutting at 63 leaves 63 - 53 = 10 of the 36 bytes of
// vertexData.
TEST_P(CutWorkedFile, NamesTheFieldAndItsOffset) {
    std::vector<std::uint8_t> bytes = testing::buildMesh(workedMesh(MeshKind::BundledMesh, 10)).bytes;
    // Ties the table of cuts to the layout it was worked out for: 131 bytes of geometry part plus
    // the 4 bytes of materialCount. If the builder changes size, this stops the test before the
    // offsets mislead.
    ASSERT_EQ(bytes.size(), 135u);  // the material section holds one materialCount of 0
    bytes.resize(GetParam().length);
    const ParseResult r = parseBytes(MeshKind::BundledMesh, bytes);
    EXPECT_FALSE(r.parsed);
    // Both offsets were non-zero after the earlier mesh, so 0 here means that the failed load
    // cleared them.
    EXPECT_EQ(r.materialSectionOffset, 0u);
    EXPECT_EQ(r.mesh.materialSectionEnd(), 0u);
    EXPECT_TRUE(r.mesh.materials().empty());
    EXPECT_EQ(r.output, std::string(GetParam().message) + "\n");
}

// Sizes needed follow from the worked mesh: 4 bytes of lodCounts for one node, 8 for one
// attribute, 3 * 12 = 36 for the vertices and 3 * 2 = 6 for the indices. Cuts right at the start
// of a field, such as 20, 29 and 41, leave 0 bytes.
INSTANTIATE_TEST_SUITE_P(
    Fields, CutWorkedFile,
    ::testing::Values(
        CutCase{"Empty", 0, "ERROR! Corrupt mesh file: headerWordA at offset 0 needs 4 bytes but 0 remain"},
        CutCase{"Version", 6, "ERROR! Corrupt mesh file: version at offset 4 needs 4 bytes but 2 remain"},
        CutCase{"HeaderByte", 20, "ERROR! Corrupt mesh file: headerByte at offset 20 needs 1 bytes but 0 remain"},
        CutCase{"GeomCount", 22, "ERROR! Corrupt mesh file: geomCount at offset 21 needs 4 bytes but 1 remain"},
        CutCase{"LodCounts", 27, "ERROR! Corrupt mesh file: lodCounts at offset 25 needs 4 bytes but 2 remain"},
        CutCase{"AttributeCount", 29,
                "ERROR! Corrupt mesh file: attributeCount at offset 29 needs 4 bytes but 0 remain"},
        CutCase{"VertexAttributes", 40,
                "ERROR! Corrupt mesh file: vertexAttributes at offset 33 needs 8 bytes but 7 remain"},
        CutCase{"PrimitiveType", 41, "ERROR! Corrupt mesh file: primitiveType at offset 41 needs 4 bytes but 0 remain"},
        CutCase{"VertexData", 63, "ERROR! Corrupt mesh file: vertexData at offset 53 needs 36 bytes but 10 remain"},
        CutCase{"IndexCount", 90, "ERROR! Corrupt mesh file: indexCount at offset 89 needs 4 bytes but 1 remain"},
        CutCase{"IndexData", 98, "ERROR! Corrupt mesh file: indexData at offset 93 needs 6 bytes but 5 remain"},
        CutCase{"PostIndexWord", 102,
                "ERROR! Corrupt mesh file: postIndexWord at offset 99 needs 4 bytes but 3 remain"},
        CutCase{"LodGeometryRecord", 130,
                "ERROR! Corrupt mesh file: lodGeometryRecord at offset 103 needs 28 bytes but 27 remain"},
        CutCase{"MaterialCount", 133,
                "ERROR! Corrupt mesh file: materialCount at offset 131 needs 4 bytes but 2 remain"}),
    testing::CaseName());

// Covers the variable part that follows the fixed record of a level. Its size depends on the kind,
// and a walk that misjudged it would look for the material section at the wrong place.
TEST(MeshLoad, StepsOverStaticAndSkinnedTails) {
    MeshDesc staticMesh = workedMesh(MeshKind::StaticMesh, 10);
    // Two entries take 128 bytes, so a static mesh stores 64 bytes for each.
    staticMesh.geoms[0].levels[0].lodEntryCount = 2;
    EXPECT_EQ(parseDesc(staticMesh).materialSectionOffset, 131u + 128u);

    MeshDesc skinned = workedMesh(MeshKind::SkinnedMesh, 10);
    // Two entries, the first with one item and the second with none, take 76 bytes together. The
    // empty second entry checks that a count of 0 still moves the cursor past its own entry.
    skinned.geoms[0].levels[0].skinnedItemCounts = {1, 0};
    EXPECT_EQ(parseDesc(skinned).materialSectionOffset, 127u + 76u);

    MeshDesc bundled = workedMesh(MeshKind::BundledMesh, 10);
    bundled.geoms[0].levels[0].lodEntryCount = 7;  // read, and serves nothing
    EXPECT_EQ(parseDesc(bundled).materialSectionOffset, 131u);
}

// With no level there is no record to read, yet the section offset must still be found. The second
// node adds one lodCounts word, so the bundled case is 131 + 4 - 28 = 107, and the skinned one
// lacks the 4-byte postIndexWord and gives 103.
TEST(MeshLoad, MeshWithoutLevelsHasItsSectionAfterTheIndexBlock) {
    MeshDesc desc = workedMesh(MeshKind::BundledMesh, 10);
    desc.geoms = {GeomDesc{}, GeomDesc{}};
    EXPECT_EQ(parseDesc(desc).materialSectionOffset, 107u);  // two lodCounts words, no record
    desc.kind = MeshKind::SkinnedMesh;
    EXPECT_EQ(parseDesc(desc).materialSectionOffset, 103u);  // and no postIndexWord
}

struct VersionCase {
    const char* name;
    std::uint32_t version;
    bool warns;
};

class VersionWarning : public ::testing::TestWithParam<VersionCase> {};

// A version outside the known ones is a warning, not a failure: the materials must still come out
// as built. The table shows 4, 6, 10 and 11 as the silent versions and tries their neighbours and
// both ends of the 32-bit range.
TEST_P(VersionWarning, WarnsOnlyOutsideTheKnownVersionsAndLoadsAnyway) {
    MeshDesc desc = workedMesh(MeshKind::StaticMesh, GetParam().version);
    desc.geoms[0].levels[0].materials = {materialOf(3, "s.fx", "Opaque", {"a.dds", "b.dds"}, 1)};
    const ParseResult r = parseDesc(desc);
    EXPECT_TRUE(r.parsed);
    EXPECT_EQ(r.output, GetParam().warns ? "WARNING! This importer was written for version 4, 10 or 11 only!!\n" : "");
    testing::expectSameMaterials(r.mesh.materials(), testing::expectedMaterials(desc));
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionWarning,
                         ::testing::Values(VersionCase{.name = "V4", .version = 4, .warns = false},
                                           VersionCase{.name = "V5", .version = 5, .warns = true},
                                           VersionCase{.name = "V6", .version = 6, .warns = false},
                                           VersionCase{.name = "V9", .version = 9, .warns = true},
                                           VersionCase{.name = "V10", .version = 10, .warns = false},
                                           VersionCase{.name = "V11", .version = 11, .warns = false},
                                           VersionCase{.name = "V12", .version = 12, .warns = true},
                                           VersionCase{.name = "V0", .version = 0, .warns = true},
                                           VersionCase{.name = "VMax", .version = 0xFFFFFFFFu, .warns = true}),
                         testing::CaseName());

TEST(MeshLoad, RecordFormFollowsTheVersion) {
    // Version 5 uses the 40-byte record, version 12 the 28-byte one with extra trailer words.
    EXPECT_EQ(parseDesc(workedMesh(MeshKind::StaticMesh, 5)).materialSectionOffset, 143u);
    // The extra trailer words belong to the materials. This mesh has none, so they cannot move the
    // start of the section, and the sum is again 103 + 28 = 131.
    EXPECT_EQ(parseDesc(workedMesh(MeshKind::StaticMesh, 12)).materialSectionOffset, 131u);
}

struct ExtraTrailerCase {
    const char* name;
    MeshKind kind;
    std::uint32_t version;
    bool hasExtra;
};

class ExtraTrailer : public ::testing::TestWithParam<ExtraTrailerCase> {};

// Both the kind and the version decide whether a material carries the extra words: a static mesh
// of version 10 lacks them, and so do bundled and skinned meshes of version 11 or 12.
TEST_P(ExtraTrailer, IsStoredOnlyForStaticMeshFromVersion11) {
    const ExtraTrailerCase& c = GetParam();
    MeshDesc desc = workedMesh(c.kind, c.version);
    desc.geoms[0].levels[0].materials = {materialOf(1, "x.fx", "Opaque", {"a.dds", "b.dds"}, 1)};
    const testing::BuiltMesh built = testing::buildMesh(desc);
    const ParseResult r = parseBytes(c.kind, built.bytes);
    ASSERT_TRUE(r.parsed);
    // The stored words alone would not show a walk that skips or swallows too much after them. The
    // end offset does, since it must match what the builder wrote.
    EXPECT_EQ(r.mesh.materialSectionEnd(), built.materialSectionEnd);
    const Material& m = r.mesh.materials()[0][0][0];
    const MaterialDesc& stored = desc.geoms[0].levels[0].materials[0];
    EXPECT_EQ(m.trailerWords, stored.trailerWords);
    // Compares two truth values, so one line serves both outcomes. For the cases without extra
    // words it relies on materialOf choosing values that differ from those a Material holds when
    // none were read.
    EXPECT_EQ(m.extraTrailerWords == stored.extraTrailerWords, c.hasExtra);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ExtraTrailer,
    ::testing::Values(
        ExtraTrailerCase{.name = "StaticV10", .kind = MeshKind::StaticMesh, .version = 10, .hasExtra = false},
        ExtraTrailerCase{.name = "StaticV11", .kind = MeshKind::StaticMesh, .version = 11, .hasExtra = true},
        ExtraTrailerCase{.name = "StaticV12", .kind = MeshKind::StaticMesh, .version = 12, .hasExtra = true},
        ExtraTrailerCase{.name = "BundledV11", .kind = MeshKind::BundledMesh, .version = 11, .hasExtra = false},
        ExtraTrailerCase{.name = "SkinnedV12", .kind = MeshKind::SkinnedMesh, .version = 12, .hasExtra = false}),
    testing::CaseName());

struct PrimitiveCase {
    const char* name;
    std::uint32_t primitiveType;
    const char* output;
};

class PrimitiveMessage : public ::testing::TestWithParam<PrimitiveCase> {};

// An unsupported primitive type prints an error but does not stop the load, because the fields
// behind it are laid out the same way. Comparing the materials shows that the walk stayed in step.
TEST_P(PrimitiveMessage, IsPrintedAndLoadingGoesOn) {
    MeshDesc desc = workedMesh(MeshKind::BundledMesh, 10);
    desc.primitiveType = GetParam().primitiveType;
    desc.geoms[0].levels[0].materials = {materialOf(5, "p.fx", "Opaque", {"a.dds", "b.dds"}, 1)};
    const ParseResult r = parseDesc(desc);
    EXPECT_TRUE(r.parsed);
    EXPECT_EQ(r.output, GetParam().output);
    testing::expectSameMaterials(r.mesh.materials(), testing::expectedMaterials(desc));
}

// Value 4 is the silent one. Values up to 7 have a name and 8 is the first beyond them. The last
// case checks that the number is printed as unsigned, 4294967295 and not -1. The text is compared
// exactly, so rewording a message in the loader means changing it here too.
INSTANTIATE_TEST_SUITE_P(
    Types, PrimitiveMessage,
    ::testing::Values(PrimitiveCase{"TriangleList", 4, ""},
                      PrimitiveCase{"None", 0, "ERROR! unsupported primitve type[0]: NONE\n"},
                      PrimitiveCase{"PointList", 1, "ERROR! unsupported primitve type[1]: POINTLIST\n"},
                      PrimitiveCase{"LineList", 2, "ERROR! unsupported primitve type[2]: LINELIST\n"},
                      PrimitiveCase{"LineStrip", 3, "ERROR! unsupported primitve type[3]: LINESTRIP\n"},
                      PrimitiveCase{"TriangleStrip", 5, "ERROR! unsupported primitve type[5]: TRIANGLESTRIP\n"},
                      PrimitiveCase{"TriangleFan", 6, "ERROR! unsupported primitve type[6]: TRIANGLEFAN\n"},
                      PrimitiveCase{"ForceDword", 7, "ERROR! unsupported primitve type[7]: FORCE_DWORD\n"},
                      PrimitiveCase{"BeyondTable", 8, "ERROR! unsupported primitve type[8]: UNKNOWN\n"},
                      PrimitiveCase{"Unsigned", 0xFFFFFFFFu,
                                    "ERROR! unsupported primitve type[4294967295]: UNKNOWN\n"}),
    testing::CaseName());

// One file that meets three conditions. The order of the messages follows the order in the file:
// the version at offset 4, the primitive type at offset 41, and the level only after the index
// data. Only the last one makes the load fail.
TEST(MeshLoad, MessagesComeInTheOrderTheirConditionsAreMet) {
    MeshDesc desc = workedMesh(MeshKind::CollisionMesh, 12);
    desc.primitiveType = 6;
    const ParseResult r = parseDesc(desc);
    EXPECT_FALSE(r.parsed);
    EXPECT_EQ(r.output,
              "WARNING! This importer was written for version 4, 10 or 11 only!!\n"
              "ERROR! unsupported primitve type[6]: TRIANGLEFAN\n"
              "ERROR! Unsupported type meshType: 3\n");
}

// withLevel needs a geomCount of at least 1, because the test adds the level to the last node and
// calling back() on an empty vector is undefined.
struct UnsupportedKindCase {
    const char* name;
    MeshKind kind;
    std::size_t geomCount;
    bool withLevel;
    bool parsed;
    const char* output;
};

class UnsupportedKind : public ::testing::TestWithParam<UnsupportedKindCase> {};

// The kind matters only once a level has to be read, since only there does the layout depend on
// it. With no nodes, or with nodes that have no levels, even an unknown kind loads.
TEST_P(UnsupportedKind, FailsOnlyWhenALevelIsReached) {
    const UnsupportedKindCase& c = GetParam();
    MeshDesc desc = workedMesh(c.kind, 10);
    desc.geoms.assign(c.geomCount, GeomDesc{});
    // The level goes on the last node, so in the case with two nodes the walk passes an empty one
    // before it fails.
    if (c.withLevel) desc.geoms.back().levels.emplace_back();
    const ParseResult r = parseDesc(desc);
    EXPECT_EQ(r.parsed, c.parsed);
    EXPECT_EQ(r.output, c.output);
    if (c.parsed) {
        // A node without levels still gets its own empty entry, so that indices into materials()
        // keep matching the nodes of the file.
        EXPECT_EQ(r.mesh.materials().size(), c.geomCount);
        for (const GeomNode& g : r.mesh.materials()) EXPECT_TRUE(g.empty());
    } else {
        // The materials of the earlier mesh must be gone as well, not just those of the failed
        // file.
        EXPECT_EQ(r.materialSectionOffset, 0u);
        EXPECT_TRUE(r.mesh.materials().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnsupportedKind,
                         ::testing::Values(UnsupportedKindCase{.name = "CollisionNoGeom",
                                                               .kind = MeshKind::CollisionMesh,
                                                               .geomCount = 0,
                                                               .withLevel = false,
                                                               .parsed = true,
                                                               .output = ""},
                                           UnsupportedKindCase{.name = "UnknownNoGeom",
                                                               .kind = MeshKind::Unknown,
                                                               .geomCount = 0,
                                                               .withLevel = false,
                                                               .parsed = true,
                                                               .output = ""},
                                           UnsupportedKindCase{.name = "CollisionEmptyGeoms",
                                                               .kind = MeshKind::CollisionMesh,
                                                               .geomCount = 2,
                                                               .withLevel = false,
                                                               .parsed = true,
                                                               .output = ""},
                                           UnsupportedKindCase{.name = "UnknownEmptyGeoms",
                                                               .kind = MeshKind::Unknown,
                                                               .geomCount = 2,
                                                               .withLevel = false,
                                                               .parsed = true,
                                                               .output = ""},
                                           UnsupportedKindCase{.name = "CollisionWithLevel",
                                                               .kind = MeshKind::CollisionMesh,
                                                               .geomCount = 2,
                                                               .withLevel = true,
                                                               .parsed = false,
                                                               .output = "ERROR! Unsupported type meshType: 3\n"},
                                           UnsupportedKindCase{
                                               .name = "UnknownWithLevel",
                                               .kind = MeshKind::Unknown,
                                               .geomCount = 1,
                                               .withLevel = true,
                                               .parsed = false,
                                               .output = "ERROR! Unsupported type meshType: 4294967295\n"}),
                         testing::CaseName());

// A name is stored with its length. The loaded text ends at the first NUL, but the cursor must
// move by the full stored length. Lengths of 512 and 700 show that nothing is cut at 511 bytes.
TEST(MeshLoad, NamesEndAtTheirFirstNulAndAreTakenWholeBeyond511Bytes) {
    MeshDesc desc = workedMesh(MeshKind::BundledMesh, 10);
    // The explicit length 6 is needed, as a string built from the literal alone would end at the
    // NUL. All six bytes are stored and "ab" is what must be loaded.
    MaterialDesc m = materialOf(-9, std::string("ab\0cde", 6), "Opaque", {"a.dds", "b.dds"}, 1);
    m.technique = std::string(700, 't');
    // A name that begins with a NUL and a name of length 0 both load as an empty string, yet the
    // first takes up two bytes in the file. Both must keep their place in the list.
    m.textures = {std::string("\0x", 2), "", std::string(512, 'x')};
    desc.geoms[0].levels[0].materials = {m, materialOf(1, "next.fx", "Opaque", {"a.dds", "b.dds"}, 1)};
    const ParseResult r = parseDesc(desc);
    ASSERT_TRUE(r.parsed);
    const LodNode& level = r.mesh.materials()[0][0];
    EXPECT_EQ(level[0].shader, "ab");
    EXPECT_EQ(level[0].technique, std::string(700, 't'));
    EXPECT_EQ(level[0].textures, (std::vector<std::string>{"", "", std::string(512, 'x')}));
    EXPECT_EQ(level[1].shader, "next.fx");  // the cursor stepped over the whole stored names
}

// The search for a name's first NUL reads eight bytes at a time: every
// length around a word's, a NUL at every place or none, after bytes that
// trip a careless zero-byte test (0x01, 0x80, 0xFF, a second NUL later).
TEST(MeshLoad, NamesEndAtTheirFirstNulWhateverTheirLengthAndBytes) {
    // Word-wise zero tests often subtract 1 from each byte and look at the high bits. A borrow
    // from a zero byte can then make a neighbouring 0x01 look like zero, and 0x80 and 0xFF already
    // have the high bit set.
    for (const char filler : {'a', '\x01', '\x80', '\xFF'}) {
        for (std::size_t length = 0; length <= 40; ++length) {
            // For length 10 and nul 3 the NULs sit at 3 and 6, and the answer must be 3. With nul
            // equal to length no NUL is written and the answer must be the whole length.
            for (std::size_t nul = 0; nul <= length; ++nul) {  // nul == length: none
                std::string name(length, filler);
                if (nul < length) name[nul] = '\0';
                if (nul + 3 < length) name[nul + 3] = '\0';
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
                EXPECT_EQ(walk::bytesBeforeNul(bytes, length), nul)
                    << "length " << length << ", filler " << int(static_cast<unsigned char>(filler));
            }
        }
    }
}

// A skinned material has no stored type, so the 77 and -3 given here must not appear: both load as
// 0. If the loader read a type anyway, it would take the length of the shader name for it and lose
// its place.
TEST(MeshLoad, SkinnedBlocksHaveNoTypeAndNoPostIndexWord) {
    MeshDesc desc = workedMesh(MeshKind::SkinnedMesh, 11);
    desc.geoms[0].levels[0].skinnedItemCounts = {2};
    desc.geoms[0].levels[0].materials = {materialOf(77, "skin.fx", "Opaque", {"a.dds", "b.dds"}, 1),
                                         materialOf(-3, "hair.fx", "Opaque", {"a.dds", "b.dds"}, 1)};
    const testing::BuiltMesh built = testing::buildMesh(desc);
    // The block starts with the shader's nameLength: 7 ("skin.fx").
    EXPECT_EQ(built.bytes[built.materialSectionOffset + 4], 7u);
    const ParseResult r = parseBytes(MeshKind::SkinnedMesh, built.bytes);
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.materialSectionOffset, built.materialSectionOffset);
    ASSERT_EQ(r.mesh.materials()[0][0].size(), 2u);
    EXPECT_EQ(r.mesh.materials()[0][0][0].type, 0);
    EXPECT_EQ(r.mesh.materials()[0][0][1].type, 0);
    EXPECT_EQ(r.mesh.materials()[0][0][1].shader, "hair.fx");
}

// Puts several empty cases in one file: a level without materials, a node without levels, and a
// material with empty names and no textures. Each must still appear in the result at its own
// index.
TEST(MeshLoad, EmptyLevelsAndEmptyTextureListsAndTrailingBytes) {
    MeshDesc desc = workedMesh(MeshKind::StaticMesh, 11);
    MaterialDesc bare = materialOf(0, "", "Opaque", {"a.dds", "b.dds"}, 1);
    bare.technique = "";
    bare.textures = {};
    desc.geoms = {GeomDesc{{LevelDesc{}, LevelDesc{}}}, GeomDesc{}};
    desc.geoms[0].levels[1].materials = {bare};
    // Bytes after the material section are allowed. The end offset must point to the end of the
    // section, not to the end of the file.
    desc.trailingBytes = "trailing bytes are not read";
    const testing::BuiltMesh built = testing::buildMesh(desc);
    const ParseResult r = parseBytes(desc.kind, built.bytes);
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.mesh.materialSectionEnd(), built.materialSectionEnd);
    EXPECT_EQ(r.mesh.lodCounts(), (std::vector<std::uint32_t>{2, 0}));
    testing::expectSameMaterials(r.mesh.materials(), testing::expectedMaterials(desc));
}

// Compares loader and builder over 200 generated meshes. The seed determines the entropy source,
// so a seed named in a failure can be run again by itself.
TEST(MeshLoad, RandomMeshesLoadAsBuilt) {
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        testing::Entropy entropy(seed);
        const MeshDesc desc = testing::randomRoundTripMesh(entropy);
        const testing::BuiltMesh built = testing::buildMesh(desc);
        const ParseResult r = parseBytes(desc.kind, built.bytes);
        // ASSERT rather than EXPECT, because the comparisons below mean nothing for a mesh that
        // failed to load.
        ASSERT_TRUE(r.parsed) << "seed " << seed << ": " << r.output;
        EXPECT_EQ(r.materialSectionOffset, built.materialSectionOffset) << "seed " << seed;
        EXPECT_EQ(r.mesh.materialSectionEnd(), built.materialSectionEnd) << "seed " << seed;
        testing::expectSameMaterials(r.mesh.materials(), testing::expectedMaterials(desc));
    }
}

// Counts that the file cannot hold are refused before anything is reserved
// for them (the test would run out of memory otherwise).
struct HugeCountCase {
    const char* name;
    MeshKind kind;
    // Measured in bytes. Counting from the end lets the same trailing layout serve both kinds,
    // whose geometry parts differ in length.
    std::size_t wordFromSectionEnd;  // which word, counted back from the end of the built file
    const char* field;
};

class HugeCount : public ::testing::TestWithParam<HugeCountCase> {};

// Sets one count or length to 4294967295. The error names the data which that count announces, not
// the count itself: an oversized materialCount is reported as materialBlocks.
TEST_P(HugeCount, FailsFast) {
    const HugeCountCase& c = GetParam();
    MeshDesc desc = workedMesh(c.kind, 10);
    MaterialDesc m;  // no names, no textures
    desc.geoms[0].levels[0].materials = {m};
    std::vector<std::uint8_t> bytes = testing::buildMesh(desc).bytes;
    const std::size_t at = bytes.size() - c.wordFromSectionEnd;
    // Four bytes of 0xFF give the largest 32-bit value whatever the byte order.
    std::memset(bytes.data() + at, 0xFF, 4);
    const ParseResult r = parseBytes(c.kind, bytes);
    EXPECT_FALSE(r.parsed);
    // Looks only for the field name and the words next to it, so the byte counts in the message do
    // not have to be worked out here.
    EXPECT_NE(r.output.find(std::string("ERROR! Corrupt mesh file: ") + c.field + " at offset "), std::string::npos)
        << r.output;
}

// The bundled materialCount lies 24 + 20 = 44 bytes from the end: trailer, textureCount, two name
// lengths, type and the count itself. A skinned block has no type, which makes it 24 + 16 = 40.
INSTANTIATE_TEST_SUITE_P(
    Fields, HugeCount,
    // From the end: 24 trailer bytes, textureCount, technique and shader lengths, type, materialCount.
    ::testing::Values(HugeCountCase{"MaterialCount", MeshKind::BundledMesh, 24 + 4 * 5, "materialBlocks"},
                      HugeCountCase{"TextureCount", MeshKind::BundledMesh, 24 + 4, "textureNames"},
                      HugeCountCase{"ShaderLength", MeshKind::BundledMesh, 24 + 4 * 3, "shaderName"},
                      HugeCountCase{"SkinnedMaterialCount", MeshKind::SkinnedMesh, 24 + 4 * 4, "materialBlocks"}),
    testing::CaseName());

// Does the same for counts in the geometry part, where the offsets come from the worked mesh. A
// vertexCount of 4294967295 at stride 12 asks for over 51 billion bytes, which must be refused
// under the name vertexData.
TEST(MeshLoad, HugeGeometryCountsFailFast) {
    struct Case {
        std::size_t offset;
        const char* field;
    };
    // geomCount, attributeCount, vertexCount, indexCount of the worked mesh.
    for (const Case c :
         {Case{21, "lodCounts"}, Case{29, "vertexAttributes"}, Case{49, "vertexData"}, Case{89, "indexData"}}) {
        std::vector<std::uint8_t> bytes = testing::buildMesh(workedMesh(MeshKind::BundledMesh, 10)).bytes;
        std::memset(bytes.data() + c.offset, 0xFF, 4);
        const ParseResult r = parseBytes(MeshKind::BundledMesh, bytes);
        EXPECT_FALSE(r.parsed);
        EXPECT_NE(r.output.find(std::string("Corrupt mesh file: ") + c.field), std::string::npos) << r.output;
    }
    MeshDesc skinned = workedMesh(MeshKind::SkinnedMesh, 10);
    std::vector<std::uint8_t> bytes = testing::buildMesh(skinned).bytes;
    // In a skinned mesh the record starts at 99, right after the index data. lodEntryCount is its
    // last word, 24 bytes into the 28.
    std::memset(bytes.data() + 99 + 24, 0xFF, 4);  // lodEntryCount of the only record
    EXPECT_NE(parseBytes(MeshKind::SkinnedMesh, bytes).output.find("skinnedEntries"), std::string::npos);
}

// Every proper prefix of a valid file of each kind is refused with the
// corrupt-file message, never read past its end.
TEST(MeshLoad, EveryTruncationIsRefused) {
    for (const MeshKind kind : {MeshKind::StaticMesh, MeshKind::BundledMesh, MeshKind::SkinnedMesh}) {
        // Version 6 gives the skinned file the 40-byte record, while version 11 gives the static
        // one the extra trailer words. Both versions load without a warning, which the check for
        // the start of the output needs.
        MeshDesc desc = workedMesh(kind, kind == MeshKind::SkinnedMesh ? 6 : 11);
        desc.geoms[0].levels[0].lodEntryCount = 1;
        desc.geoms[0].levels[0].skinnedItemCounts = {1, 0};
        desc.geoms[0].levels[0].materials = {materialOf(2, "abc", "Opaque", {"a.dds", "b.dds"}, 1),
                                             materialOf(-1, "de", "Opaque", {"a.dds", "b.dds"}, 1)};
        const std::vector<std::uint8_t> whole = testing::buildMesh(desc).bytes;
        for (std::size_t length = 0; length < whole.size(); ++length) {
            // Each prefix is copied into a vector of its own, so a read beyond it leaves the
            // vector instead of landing in the rest of the whole file.
            const ParseResult r =
                parseBytes(kind, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length)));
            ASSERT_FALSE(r.parsed) << "kind " << static_cast<int>(kind) << " length " << length;
            // rfind with position 0 can match only at the very start, so this checks that the
            // corrupt-file message is the first thing printed.
            EXPECT_EQ(r.output.rfind("ERROR! Corrupt mesh file: ", 0), 0u) << r.output;
        }
        // The counterpart to the loop: the uncut file loads, so the refusals above come from the
        // missing bytes and not from the mesh itself.
        EXPECT_TRUE(parseBytes(kind, whole).parsed);
    }
}

}  // namespace
}  // namespace morv
