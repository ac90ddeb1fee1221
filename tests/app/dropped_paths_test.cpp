// Files and folders dropped on the tool, as Explorer passes them (or named
// alone from a shell): each is done as the batch commands do it, with their
// exit statuses. Run from a shell or a test, the tool never waits for a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::readBytes;
using testing::readText;
using testing::runTool;
using testing::TempDir;
using testing::writeBytes;
using testing::writeText;

// Passes bare paths to the tool, without a command, and checks that the result equals what
// -getMaterials or -applyMaterials makes of the same input. The helpers run those batch commands
// in temporary folders of their own and hand back the text or mesh bytes to compare with, so no
// expected file is spelt out here. All meshes start as the same crate; a text counts as edited
// once writeEditedText() has exported it and changed one texture name. Exit status 0 means that
// every path was done, 1 that at least one was kept or failed.
std::vector<std::uint8_t> crateBytes() { return testing::buildMesh(testing::crateExample()).bytes; }

// The text -getMaterials writes for mesh (a path in dir), made in a folder of
// its own under the same relative path.
std::string textTheBatchWrites(const std::string& relativeMesh) {
    // A separate folder keeps this run from finding or changing the files of the test that calls
    // it.
    TempDir other;
    std::filesystem::create_directories((other.path() / relativeMesh).parent_path());
    writeBytes(other.file(relativeMesh), crateBytes());
    // The path is passed in the same relative form as in the drop, because an exported text names
    // its mesh in its first line and would differ otherwise.
    const testing::ToolRun run = runTool({"-getMaterials", relativeMesh}, {}, other.path().string());
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return readText(other.file(relativeMesh + ".txt"));
}

TEST(DroppedPaths, AMeshGetsItsTextBesideItAsTheBatchWritesIt) {
    TempDir dir;
    writeBytes(dir.file("crate.staticMesh"), crateBytes());
    const testing::ToolRun run = runTool({"crate.staticMesh"}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    // The text's name is the mesh's full name with ".txt" added, extension included.
    EXPECT_EQ(readText(dir.file("crate.staticMesh.txt")), textTheBatchWrites("crate.staticMesh"));
    EXPECT_NE(run.output.find("[done] crate.staticMesh\n"), std::string::npos) << run.output;
    EXPECT_EQ(readBytes(dir.file("crate.staticMesh")), crateBytes());
}

TEST(DroppedPaths, AnEditedTextIsKeptWhenItsMeshIsDropped) {
    TempDir dir;
    writeBytes(dir.file("crate.staticMesh"), crateBytes());
    const std::string edit = "// an edit that the export would undo\n";
    writeText(dir.file("crate.staticMesh.txt"), edit);
    const testing::ToolRun run = runTool({dir.file("crate.staticMesh")});
    // Keeping the edit counts as not done, so the status is 1 although nothing was damaged.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("[kept] "), std::string::npos) << run.output;
    EXPECT_EQ(readText(dir.file("crate.staticMesh.txt")), edit);
}

// Exports the crate's text beside mesh and changes one texture in it.
void writeEditedText(const std::string& mesh) {
    ASSERT_EQ(runTool({"-getMaterials", mesh}).exitCode, 0);
    std::string text = readText(mesh + ".txt");
    const std::size_t at = text.find("wood_c.tga");
    ASSERT_NE(at, std::string::npos) << text;
    // 10 is the length of "wood_c.tga". The new name has 9 characters, so applying the text also
    // changes the length of a string in the mesh.
    text.replace(at, 10, "oak_c.tga");
    writeText(mesh + ".txt", text);
}

// The mesh bytes that -applyMaterials makes of the same mesh and text.
std::vector<std::uint8_t> meshTheBatchApplies(const std::string& text) {
    // The mesh may have another name here, because only its bytes are returned and compared.
    TempDir other;
    writeBytes(other.file("m.staticMesh"), crateBytes());
    writeText(other.file("m.staticMesh.txt"), text);
    EXPECT_EQ(runTool({"-applyMaterials", other.file("m.staticMesh")}).exitCode, 0);
    return readBytes(other.file("m.staticMesh"));
}

TEST(DroppedPaths, ATextNamedAfterItsMeshIsAppliedToIt) {
    TempDir dir;
    const std::string mesh = dir.file("crate.staticMesh");
    writeBytes(mesh, crateBytes());
    writeEditedText(mesh);
    const std::string text = readText(mesh + ".txt");
    const testing::ToolRun run = runTool({mesh + ".txt"});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    // Without this check, a drop and a batch run that both changed nothing would pass the next
    // comparison.
    EXPECT_NE(readBytes(mesh), crateBytes());
    EXPECT_EQ(readBytes(mesh), meshTheBatchApplies(text));
    EXPECT_EQ(readText(mesh + ".txt"), text) << "the text dropped is not rewritten";
}

TEST(DroppedPaths, AFolderGetsTheTextsOfAllItsMeshes) {
    TempDir dir;
    // Two levels, so that the drop has to go down into subfolders to find the second mesh.
    std::filesystem::create_directories(dir.path() / "mod" / "props");
    writeBytes(dir.file("mod/a.staticMesh"), crateBytes());
    writeBytes(dir.file("mod/props/b.staticMesh"), crateBytes());
    const testing::ToolRun run = runTool({"mod"}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    // The texts are expected to name the meshes with the platform's own separator, so the batch
    // run must be given the same spelling. On Windows the constant is a wide character, hence the
    // cast.
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    for (const std::string& mesh : {std::string("mod") + separator + "a.staticMesh",
                                    std::string("mod") + separator + "props" + separator + "b.staticMesh"}) {
        EXPECT_EQ(readText(dir.file(mesh + ".txt")), textTheBatchWrites(mesh)) << mesh;
    }
}

TEST(DroppedPaths, AMixIsDoneWholeAndAnyFailureEndsWithOne) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "folder");
    writeBytes(dir.file("folder/inside.staticMesh"), crateBytes());
    writeBytes(dir.file("loose.staticMesh"), crateBytes());
    const std::string edited = dir.file("edited.staticMesh");
    writeBytes(edited, crateBytes());
    writeEditedText(edited);
    const std::string text = readText(edited + ".txt");

    // One run with all three kinds of path: a folder and a mesh to export, and a text to apply.
    const testing::ToolRun run = runTool({dir.file("folder"), dir.file("loose.staticMesh"), edited + ".txt"});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_EQ(readBytes(edited), meshTheBatchApplies(text));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "folder" / "inside.staticMesh.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "loose.staticMesh.txt"));

    // A file that is no mesh fails, the others are still done.
    writeText(dir.file("notes.txt"), "not a mesh, and no mesh beside it is named notes\n");
    // Removed so that its presence after the second run proves that this run wrote it.
    std::filesystem::remove(dir.path() / "loose.staticMesh.txt");
    // The file that fails is passed first, so the mesh after it is done only if the tool goes on
    // past a failure.
    const testing::ToolRun failing = runTool({dir.file("notes.txt"), dir.file("loose.staticMesh")});
    EXPECT_EQ(failing.exitCode, 1) << failing.output;
    EXPECT_NE(failing.output.find("[failed] "), std::string::npos) << failing.output;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "loose.staticMesh.txt"));
    EXPECT_EQ(readText(dir.file("notes.txt")), "not a mesh, and no mesh beside it is named notes\n");
}

}  // namespace
}  // namespace morv
