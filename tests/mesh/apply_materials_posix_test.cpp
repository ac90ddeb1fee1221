// The apply's new material section goes out in pieces while the mesh's own
// section is walked: a write that fails in a later piece, under a real
// file-size limit, fails the command with the system's reason and leaves
// the mesh and its folder as they were.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/fault_tools.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::MaterialDesc;
using testing::MeshDesc;

// Some 3 MiB of material section between a first part and trailing bytes.
MeshDesc largeSectionMesh() {
    MeshDesc desc;
    desc.kind = MeshKind::StaticMesh;
    desc.version = 11;
    testing::LevelDesc level;
    for (int m = 0; m < 12000; ++m) {
        const std::string id = std::to_string(m);
        level.materials.push_back(testing::materialOf(m, "shader_" + id + std::string(100, 's') + ".fx", "T" + id,
                                                      {"texture_" + id + std::string(100, 't') + ".dds"}));
    }
    desc.geoms = {testing::GeomDesc{{level}}};
    desc.trailingBytes = std::string(5000, '\x5a');
    return desc;
}

struct LimitCase {
    const char* name;
    std::size_t (*limit)(const testing::BuiltMesh& mesh);
};

class ApplyLargeSectionAtByteLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ApplyLargeSectionAtByteLimit, FailsWithTheReasonAndKeepsTheMesh) {
    MORV_SKIP_UNLESS(testing::FaultTool::Prlimit);
    const testing::BuiltMesh built = testing::buildMesh(largeSectionMesh());
    ASSERT_GT(built.materialSectionEnd - built.materialSectionOffset, std::size_t{3} << 20);
    testing::TempDir dir;
    const std::string mesh = dir.file("m.staticMesh");
    const std::string text = dir.file("m.txt");
    testing::writeBytes(mesh, built.bytes);
    ASSERT_EQ(testing::runTool({"-getMaterial", mesh, text}).exitCode, 255);
    const std::vector<std::string> entries = dir.entries();

    const std::size_t limit = GetParam().limit(built);
    const testing::ToolRun run = testing::runTool({"-applyMaterial", mesh, text}, testing::fileSizeLimit(limit));

    EXPECT_EQ(run.exitCode, 254);
    EXPECT_EQ(run.output, "ERROR! Unable to write data to file\nERROR! Unable to update mesh file!\n");
    EXPECT_EQ(run.errors, "morvMaterials: " + mesh + ": cannot write: File too large\n");
    EXPECT_EQ(testing::readBytes(mesh), built.bytes);
    EXPECT_EQ(dir.entries(), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ApplyLargeSectionAtByteLimit,
    ::testing::Values(
        LimitCase{"InsideTheSecondMiB",
                  [](const testing::BuiltMesh& m) { return m.materialSectionOffset + (std::size_t{3} << 19); }},
        LimitCase{"InsideTheLastPiece", [](const testing::BuiltMesh& m) { return m.materialSectionEnd - 1; }},
        LimitCase{"InsideTheTrailingBytes", [](const testing::BuiltMesh& m) { return m.materialSectionEnd + 100; }}),
    testing::CaseName());

}  // namespace
}  // namespace morv
