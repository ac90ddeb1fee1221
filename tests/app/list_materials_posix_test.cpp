// -listMaterials into standard output that stops taking it: a pipe whose
// reader is gone (| head) and a full device. The listing ends there with
// status 1 and a detail line, and reads no further meshes: the damaged mesh
// last in the walk is never reported. POSIX only: SIGPIPE and /dev/full.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/process.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

struct OutputCase {
    const char* name;
    const char* redirection;  // of the tool's standard output, in bash
};

class ListingIntoFailingOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ListingIntoFailingOutput, EndsThereWithStatusOne) {
    TempDir dir;
    // About 4 MB of rows, far more than a pipe and the output buffer hold.
    MeshDesc desc;
    desc.kind = MeshKind::BundledMesh;
    desc.version = 10;
    desc.geoms.resize(1);
    desc.geoms[0].levels.resize(1);
    for (int m = 0; m < 500; ++m)
        desc.geoms[0].levels[0].materials.push_back(
            materialOf(m, std::string(200, 's'), std::string(200, 't'), {std::string(200, 'x')}));
    const std::vector<std::uint8_t> big = buildMesh(desc).bytes;
    std::filesystem::create_directory(dir.path() / "meshes");
    for (int i = 0; i < 10; ++i) writeBytes(dir.file("meshes/m" + std::to_string(i) + ".bundledMesh"), big);
    BuiltMesh cut = buildMesh(crateExample());
    cut.bytes.resize(cut.materialSectionOffset + 5);
    writeBytes(dir.file("meshes/zz_damaged.staticMesh"), cut.bytes);

    const std::string script = std::string("\"$TOOL\" -listMaterials -j 2 meshes 2>errors ") + GetParam().redirection +
                               "; echo ${PIPESTATUS[0]} >status";
    ASSERT_EQ(runShell(script, dir.path().string()), 0);
    EXPECT_EQ(readText(dir.file("status")), "1\n");
    const std::string errors = readText(dir.file("errors"));
    EXPECT_NE(errors.find("morvMaterials: -listMaterials: standard output did not take the whole report\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("zz_damaged"), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Outputs, ListingIntoFailingOutput,
                         ::testing::Values(OutputCase{"ReaderGone", "| head -c 100 >/dev/null"},
                                           OutputCase{"FullDevice", ">/dev/full"}),
                         CaseName());

}  // namespace
}  // namespace morv::testing
