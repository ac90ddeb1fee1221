// A directory where either command expects a file: the command fails, and
// the directory, what it holds and the other file stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

// Runs each of the two commands with a non-empty directory in place of the mesh or of the text,
// which makes four cases. The test creates the directory and the one ordinary file that belongs at
// the other path, runs the tool, and then compares the exit code, the output, the directory's
// contents, the other file's bytes and the list of names in the folder. The two enums select the
// command and the argument to replace; everything else is derived from them.
enum class Command { Apply, Export };
// Names the argument that is a directory; the other one is then an existing ordinary file.
enum class DirectoryAt { MeshPath, MaterialPath };

struct DirectoryCase {
    const char* name;
    Command command;
    DirectoryAt directoryAt;
    // The whole standard output, compared exactly. Standard error is not looked at here.
    const char* output;
};

class DirectoryPath : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryPath, FailsAndLeavesEverythingAsItWas) {
    const DirectoryCase& c = GetParam();
    const bool meshIsDirectory = c.directoryAt == DirectoryAt::MeshPath;
    TempDir dir;
    // The directory carries the extension its argument would normally have, so the name alone
    // gives no ground for refusing it.
    const std::string directory = dir.file(meshIsDirectory ? "folder.staticMesh" : "folder.txt");
    fs::create_directory(directory);
    // A file inside makes a removed and newly created directory noticeable, which an empty one
    // would not.
    const std::vector<std::uint8_t> inside{1, 2, 3, 4};
    writeBytes((fs::path(directory) / "inside").string(), inside);

    const std::string mesh = meshIsDirectory ? directory : dir.file("crate.staticMesh");
    const std::string text = meshIsDirectory ? dir.file("crate.txt") : directory;
    const std::vector<std::uint8_t> meshBytes = buildMesh(crateExample()).bytes;
    const std::string oldText = "// an earlier export\n";
    // Only the path that is not the directory gets a file. The old text matters for the export,
    // which must not touch it when the mesh cannot be read.
    if (meshIsDirectory) {
        writeText(text, oldText);
    } else {
        writeBytes(mesh, meshBytes);
    }

    const ToolRun run = runTool({c.command == Command::Apply ? "-applyMaterial" : "-getMaterial", mesh, text});
    EXPECT_EQ(run.exitCode, 254);
    EXPECT_EQ(run.output, c.output);
    EXPECT_TRUE(fs::is_directory(directory));
    std::vector<std::string> insideNow;
    // The iterator promises no order, but with a single expected name none is needed.
    for (const auto& entry : fs::directory_iterator(directory)) insideNow.push_back(entry.path().filename().string());
    EXPECT_EQ(insideNow, std::vector<std::string>{"inside"});
    EXPECT_EQ(readBytes((fs::path(directory) / "inside").string()), inside);
    const std::string other = meshIsDirectory ? text : mesh;
    std::vector<std::string> expected{fs::path(other).filename().string(), fs::path(directory).filename().string()};
    // Puts the two names in sorted order for the comparison with entries(). The exact list also
    // shows any temporary file left beside them.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    if (meshIsDirectory) {
        EXPECT_EQ(readText(text), oldText);
    } else {
        EXPECT_EQ(readBytes(mesh), meshBytes);
    }
}

// An unusable input prints the open error and then the step that failed; an unusable export target
// prints the write error alone.
INSTANTIATE_TEST_SUITE_P(
    Paths, DirectoryPath,
    ::testing::Values(DirectoryCase{.name = "ApplyMeshPathIsDirectory",
                                    .command = Command::Apply,
                                    .directoryAt = DirectoryAt::MeshPath,
                                    .output = "ERROR! FILE OPEN FAILED!\nERROR! Unable to update mesh file!\n"},
                      // The text is read first; the mesh is not even looked at without it.
                      DirectoryCase{.name = "ApplyMaterialPathIsDirectory",
                                    .command = Command::Apply,
                                    .directoryAt = DirectoryAt::MaterialPath,
                                    .output = "ERROR! FILE OPEN FAILED!\nERROR! unable to readMaterialText\n"},
                      DirectoryCase{.name = "ExportMeshPathIsDirectory",
                                    .command = Command::Export,
                                    .directoryAt = DirectoryAt::MeshPath,
                                    .output = "ERROR! FILE OPEN FAILED!\nERROR! Unable to import mesh!\n"},
                      DirectoryCase{.name = "ExportMaterialPathIsDirectory",
                                    .command = Command::Export,
                                    .directoryAt = DirectoryAt::MaterialPath,
                                    .output = "ERROR! Unable to write material file!\n"}),
    CaseName());

}  // namespace
}  // namespace morv::testing
