// A Windows device name as the material path: written through, nothing
// made beside it. The POSIX twin is GetMaterialToSpecialFile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

TEST(StreamPathWindows, NulDeviceIsWrittenAndNothingIsMadeBesideIt) {
    TempDir dir;
    writeBytes(dir.file("m.staticMesh"), buildMesh(crateExample()).bytes);
    const ToolRun run = runTool({"-getMaterial", "m.staticMesh", "NUL"}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"m.staticMesh"}));
}

}  // namespace
}  // namespace morv::testing
