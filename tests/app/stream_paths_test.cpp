// "-" as the material path is standard output for an export and standard
// input for an apply; "./-" is a file of that name.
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

// The text read from standard input changes the mesh exactly as the same
// text read from a file does; nothing else appears in the folder.
TEST(StreamPathDash, IsStandardInputForAnApply) {
    TempDir dir;
    const std::vector<std::uint8_t> original = buildMesh(crateExample()).bytes;
    writeBytes(dir.file("m.staticMesh"), original);
    ASSERT_EQ(runTool({"-getMaterial", "m.staticMesh", "m.txt"}, {}, dir.path().string()).exitCode, 255);
    std::string text = readText(dir.file("m.txt"));
    const std::size_t at = text.find("plain.fx");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 8, "edited_shader.fx");
    writeText(dir.file("m.txt"), text);
    ASSERT_EQ(runTool({"-applyMaterial", "m.staticMesh", "m.txt"}, {}, dir.path().string()).exitCode, 255);
    const std::vector<std::uint8_t> byFile = readBytes(dir.file("m.staticMesh"));
    ASSERT_NE(byFile, original);

    writeBytes(dir.file("m.staticMesh"), original);
    const ToolRun fromStdin =
        runTool({"-applyMaterial", "m.staticMesh", "-"}, {}, dir.path().string(), dir.file("m.txt"));
    EXPECT_EQ(fromStdin.exitCode, 255);
    EXPECT_EQ(fromStdin.output, "");
    EXPECT_EQ(readBytes(dir.file("m.staticMesh")), byFile);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"m.staticMesh", "m.txt"}));
}

}  // namespace
}  // namespace morv::testing
