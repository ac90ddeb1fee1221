// "-" as the material path of an export is standard output; "./-" is a
// file of that name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

TEST(StreamPathDash, IsStandardOutputAndDotSlashDashIsAFile) {
    TempDir dir;
    writeBytes(dir.file("m.staticMesh"), buildMesh(crateExample()).bytes);
    ASSERT_EQ(runTool({"-getMaterial", "m.staticMesh", "reference.txt"}, {}, dir.path().string()).exitCode, 255);
    const std::string text = readText(dir.file("reference.txt"));
    std::filesystem::remove(dir.file("reference.txt"));

    const ToolRun toStdout = runTool({"-getMaterial", "m.staticMesh", "-"}, {}, dir.path().string());
    EXPECT_EQ(toStdout.exitCode, 255);
    EXPECT_EQ(textFileBytes(toStdout.output), text);  // runTool gives LF line ends
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"m.staticMesh"}));

    const ToolRun toFile = runTool({"-getMaterial", "m.staticMesh", "./-"}, {}, dir.path().string());
    EXPECT_EQ(toFile.exitCode, 255);
    EXPECT_EQ(toFile.output, "");
    EXPECT_EQ(readText(dir.file("-")), text);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"-", "m.staticMesh"}));
}

}  // namespace
}  // namespace morv::testing
