// Export followed by apply with the unedited text gives back the mesh file
// byte for byte, over a large sample of generated meshes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "single/apply_material.h"
#include "single/get_material.h"
#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::MeshDesc;
using testing::TempDir;

// Sample i is generated from firstSeed + i alone, so an index printed by a failing test is enough
// to build the same mesh again. Another value selects other meshes, and the minimum counts checked
// below must still hold for them.
constexpr std::uint64_t firstSeed = 20240601;
// Each parameterized case runs this many samples, and the coverage test walks blockSize *
// blockCount of them, so both tests see the same 480 meshes.
constexpr std::uint64_t blockSize = 60;
constexpr std::uint64_t blockCount = 8;  // 480 meshes

const std::string versionWarning = "WARNING! This importer was written for version 4, 10 or 11 only!!\n";

// A fresh generator for each index keeps a sample independent of the order in which tests run and
// of the samples drawn before it.
MeshDesc sampleMesh(std::uint64_t index) {
    testing::Entropy entropy(firstSeed + index);
    return testing::randomRoundTripMesh(entropy);
}

// Control characters, the space and every byte from 0x80 up count as blank; NUL and 0x7F do not.
// The cast matters where char is signed, since 0xE9 would otherwise compare as a negative number.
bool isBlank(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b != 0 && (b <= 0x20 || b >= 0x80);
}

// A lead byte of a multi-byte UTF-8 sequence followed by a continuation byte.
bool startsWithUtf8Letter(const std::string& name) {
    if (name.size() < 2) return false;
    const auto lead = static_cast<unsigned char>(name[0]);
    const auto next = static_cast<unsigned char>(name[1]);
    // Only the first two bytes are judged: C3 A9 passes, while E9 followed by the letter A fails
    // because 0x41 is no continuation byte.
    return lead >= 0xC2 && lead <= 0xF4 && next >= 0x80 && next <= 0xBF;
}

// Empty names are passed on too, so a visitor must check before it looks at a first or last byte.
template <class Visit>
void forEachName(const MeshDesc& desc, Visit visit) {
    for (const auto& g : desc.geoms)
        for (const auto& l : g.levels)
            for (const auto& m : l.materials) {
                visit(m.shader);
                visit(m.technique);
                for (const std::string& t : m.textures) visit(t);
            }
}

// The sample holds every shape the round trip must survive, so that a
// change to the generator cannot quietly narrow the property below.
TEST(RoundTripSample, CoversEveryKindVersionAndNameShape) {
    // Indexing a map with a key that never occurred gives 0, so a kind or version absent from the
    // sample fails its minimum below.
    std::map<MeshKind, int> kinds;
    std::map<std::uint32_t, int> versions;
    int trailing = 0, noTrailing = 0, emptyNames = 0, longNames = 0, percent = 0, blankInside = 0, blankAtEnd = 0,
        highBytes = 0, utf8First = 0, otherHighFirst = 0, extraTrailerMaterials = 0, noGeom = 0, emptyLevels = 0;
    for (std::uint64_t i = 0; i < blockSize * blockCount; ++i) {
        const MeshDesc desc = sampleMesh(i);
        ++kinds[desc.kind];
        ++versions[desc.version];
        ++(desc.trailingBytes.empty() ? noTrailing : trailing);
        if (desc.geoms.empty()) ++noGeom;
        for (const auto& g : desc.geoms)
            for (const auto& l : g.levels) {
                if (l.materials.empty()) ++emptyLevels;
                if (desc.kind == MeshKind::StaticMesh && desc.version >= 11)
                    extraTrailerMaterials += static_cast<int>(l.materials.size());
            }
        // The return for an empty name leaves only this lambda, and it guards the back() and
        // name[0] further down.
        forEachName(desc, [&](const std::string& name) {
            if (name.empty()) {
                ++emptyNames;
                return;
            }
            if (name.size() > 511) ++longNames;
            if (name.find('%') != std::string::npos) ++percent;
            if (isBlank(name.back())) ++blankAtEnd;
            // Looks for a blank that is neither first nor last and has a non-blank right after it:
            // "a b" counts, " ab" and "ab " do not. The break counts a name once however many such
            // blanks it holds.
            for (std::size_t c = 1; c + 1 < name.size(); ++c)
                if (isBlank(name[c]) && !isBlank(name[c + 1])) {
                    ++blankInside;
                    break;
                }
            for (const char c : name)
                if (static_cast<unsigned char>(c) >= 0x80) {
                    ++highBytes;
                    break;
                }
            // The two counters exclude each other: a name that opens with a high byte but no valid
            // lead and continuation pair, such as a lone 0xC3, goes to the second.
            if (startsWithUtf8Letter(name)) {
                ++utf8First;
            } else if (static_cast<unsigned char>(name[0]) >= 0x80) {
                ++otherHighFirst;
            }
        });
    }
    for (const MeshKind kind : {MeshKind::StaticMesh, MeshKind::BundledMesh, MeshKind::SkinnedMesh})
        EXPECT_GE(kinds[kind], 50) << "kind " << static_cast<int>(kind);
    for (const std::uint32_t version : {4u, 6u, 10u, 11u, 12u})
        EXPECT_GE(versions[version], 20) << "version " << version;
    // The units differ: trailing and noGeom count meshes, emptyLevels counts levels, and the name
    // shapes count single names, of which one mesh can supply many.
    EXPECT_GE(trailing, 50);
    EXPECT_GE(noTrailing, 50);
    EXPECT_GE(emptyNames, 50);
    EXPECT_GE(longNames, 50);
    EXPECT_GE(percent, 50);
    EXPECT_GE(blankInside, 50);
    EXPECT_GE(blankAtEnd, 50);
    EXPECT_GE(highBytes, 50);
    EXPECT_GE(utf8First, 50);
    EXPECT_GE(otherHighFirst, 50);
    EXPECT_GE(extraTrailerMaterials, 50);
    EXPECT_GE(noGeom, 10);
    EXPECT_GE(emptyLevels, 10);
}

// Stands for the samples from first up to, but not including, first + blockSize.
struct Block {
    std::string name;
    std::uint64_t first;
};

class RoundTrip : public ::testing::TestWithParam<Block> {};

// All samples of a block share one directory, so the index in the file names keeps them apart and
// lets the leftovers be counted once at the end.
TEST_P(RoundTrip, LeavesEveryGeneratedMeshByteForByte) {
    TempDir dir;
    for (std::uint64_t i = GetParam().first; i < GetParam().first + blockSize; ++i) {
        const MeshDesc desc = sampleMesh(i);
        SCOPED_TRACE("sample " + std::to_string(i) + ", kind " + std::to_string(static_cast<int>(desc.kind)) +
                     ", version " + std::to_string(desc.version));
        const std::vector<std::uint8_t> bytes = testing::buildMesh(desc).bytes;
        const std::string mesh = dir.file("mesh" + std::to_string(i) + testing::extensionOf(desc.kind));
        const std::string text = dir.file("mesh" + std::to_string(i) + ".txt");
        testing::writeBytes(mesh, bytes);

        ::testing::internal::CaptureStdout();
        const CommandResult exported = getMaterial(mesh.c_str(), text.c_str());
        const CommandResult applied = applyMaterial(mesh.c_str(), text.c_str());
        // The capture has to end within each pass, before the next one starts its own.
        const std::string output = ::testing::internal::GetCapturedStdout();

        EXPECT_EQ(exported, CommandResult::Done);
        EXPECT_EQ(applied, CommandResult::Done);
        // Read back after both commands, so a change made by the export would show here as well as
        // one made by the apply.
        EXPECT_EQ(testing::readBytes(mesh), bytes);
        const bool quietVersion = desc.version == 4 || desc.version == 6 || desc.version == 10 || desc.version == 11;
        // Export and apply each load the mesh, so a version 12 sample expects the warning twice
        // and a version 6 sample expects no output.
        EXPECT_EQ(output, quietVersion ? "" : versionWarning + versionWarning);  // one per load
    }
    // One mesh and one text for each sample: 120 entries for a block of 60.
    EXPECT_EQ(dir.entries().size(), 2 * blockSize);  // no temporary is left behind
}

// Block 1, for example, is named Samples60To119 and starts at 60; the last is Samples420To479.
std::vector<Block> blocks() {
    std::vector<Block> all;
    for (std::uint64_t b = 0; b < blockCount; ++b)
        all.push_back({"Samples" + std::to_string(b * blockSize) + "To" + std::to_string((b + 1) * blockSize - 1),
                       b * blockSize});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Generated, RoundTrip, ::testing::ValuesIn(blocks()), testing::CaseName());

// The same through the built executable: both commands exit with 255 (-1).
TEST(RoundTripTool, BothCommandsExitWith255AndTheMeshIsUnchanged) {
    // The first sample with bytes after the section, a long name and one
    // that begins with a UTF-8 letter.
    std::uint64_t index = 0;
    // The loop has no bound of its own: the assertion ends the test once the samples run out, and
    // index outlives the loop to name the sample found.
    for (;; ++index) {
        ASSERT_LT(index, blockSize * blockCount) << "no sample has trailing bytes, a long and a UTF-8 name";
        const MeshDesc desc = sampleMesh(index);
        bool longName = false, utf8Name = false;
        forEachName(desc, [&](const std::string& name) {
            longName = longName || name.size() > 511;
            utf8Name = utf8Name || startsWithUtf8Letter(name);
        });
        // Version 11 loads without the version warning, which the empty outputs expected below
        // rely on.
        if (!desc.trailingBytes.empty() && longName && utf8Name && desc.version == 11) break;
    }
    const MeshDesc desc = sampleMesh(index);
    const std::vector<std::uint8_t> bytes = testing::buildMesh(desc).bytes;
    TempDir dir;
    const std::string mesh = dir.file(std::string("tool") + testing::extensionOf(desc.kind));
    const std::string text = dir.file("tool.txt");
    testing::writeBytes(mesh, bytes);

    const testing::ToolRun exported = testing::runTool({"-getMaterial", mesh, text});
    const testing::ToolRun applied = testing::runTool({"-applyMaterial", mesh, text});

    EXPECT_EQ(exported.exitCode, 255);
    EXPECT_EQ(exported.output, "");
    EXPECT_EQ(applied.exitCode, 255);
    EXPECT_EQ(applied.output, "");
    EXPECT_EQ(testing::readBytes(mesh), bytes);
    // Comparing the whole listing also catches any extra file the tool leaves beside the two.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{std::string("tool") + testing::extensionOf(desc.kind), "tool.txt"}));
}

}  // namespace
}  // namespace morv
