// Files and folders dropped on the tool, as Explorer passes them (or named
// alone from a shell): what a modder means by each, done as the batch
// commands do it, under one summary. Run from a shell or a test, the tool
// never waits for a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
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

std::string dropSummary(int applied, int written, int unchanged, int kept, int passedOver, int failed) {
    return "Drop summary: texts applied " + std::to_string(applied) + ", texts written " + std::to_string(written) +
           ", unchanged " + std::to_string(unchanged) + ", kept " + std::to_string(kept) + ", passed over " +
           std::to_string(passedOver) + ", failed " + std::to_string(failed) + "\n";
}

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

// A drop cannot pass --force, and --force would undo the edit: the text is
// kept, the way to apply it named, and the drop still ends well.
TEST(DroppedPaths, AnEditedTextIsKeptWhenItsMeshIsDropped) {
    TempDir dir;
    writeBytes(dir.file("crate.staticMesh"), crateBytes());
    const std::string edit = "// an edit that the export would undo\n";
    writeText(dir.file("crate.staticMesh.txt"), edit);
    const testing::ToolRun run = runTool({"crate.staticMesh"}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "[kept] crate.staticMesh\n" + dropSummary(0, 0, 0, 1, 0, 0));
    EXPECT_EQ(run.errors, "morvMaterials: crate.staticMesh.txt: its text was edited: drop the text to apply it\n");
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

TEST(DroppedPaths, AMixIsDoneWholeAndOnlyAFailureEndsWithOne) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "folder");
    writeBytes(dir.file("folder/inside.staticMesh"), crateBytes());
    writeBytes(dir.file("loose.staticMesh"), crateBytes());
    const std::string edited = dir.file("edited.staticMesh");
    writeBytes(edited, crateBytes());
    writeEditedText(edited);
    const std::string text = readText(edited + ".txt");
    writeText(dir.file("notes.txt"), "not a mesh, and no mesh beside it is named notes\n");

    const testing::ToolRun run =
        runTool({dir.file("folder"), dir.file("loose.staticMesh"), edited + ".txt", dir.file("notes.txt")});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_EQ(readBytes(edited), meshTheBatchApplies(text));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "folder" / "inside.staticMesh.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "loose.staticMesh.txt"));
    EXPECT_NE(run.output.find("[passed over] " + dir.file("notes.txt") + "\n"), std::string::npos) << run.output;
    EXPECT_TRUE(run.output.ends_with(dropSummary(1, 2, 0, 0, 1, 0))) << run.output;

    // A mesh that cannot be read fails, the others are still done.
    writeText(dir.file("broken.staticMesh"), "not a mesh inside\n");
    std::filesystem::remove(dir.path() / "loose.staticMesh.txt");
    const testing::ToolRun failing = runTool({dir.file("broken.staticMesh"), dir.file("loose.staticMesh")});
    EXPECT_EQ(failing.exitCode, 1) << failing.output;
    EXPECT_NE(failing.output.find("[failed] " + dir.file("broken.staticMesh") + "\n"), std::string::npos)
        << failing.output;
    EXPECT_NE(failing.output.find(dropSummary(0, 1, 0, 0, 0, 1)), std::string::npos) << failing.output;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "loose.staticMesh.txt"));
}

struct PassedOverCase {
    const char* name;
    std::string dropped;  // a file made in the drop's folder, beside crate.staticMesh
    std::string bytes;
    std::string why;
};

class PassedOver : public ::testing::TestWithParam<PassedOverCase> {};

// What is none of a mesh, a mesh's text or a folder is never read as a mesh:
// no mesh message, nothing written, only its line and the reason.
TEST_P(PassedOver, NamesThePathAndWhyAndReadsNothing) {
    TempDir dir;
    writeBytes(dir.file("crate.staticMesh"), crateBytes());
    const PassedOverCase& c = GetParam();
    writeText(dir.file(c.dropped), c.bytes);
    const testing::ToolRun run = runTool({c.dropped}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "[passed over] " + c.dropped + "\n" + dropSummary(0, 0, 0, 0, 1, 0));
    EXPECT_EQ(run.errors, "morvMaterials: " + c.dropped + ": " + c.why + "\n");
    EXPECT_EQ(readText(dir.file(c.dropped)), c.bytes);
    EXPECT_EQ(readBytes(dir.file("crate.staticMesh")), crateBytes());
    std::vector<std::string> entries = dir.entries();
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> made{"crate.staticMesh", c.dropped};
    std::sort(made.begin(), made.end());
    EXPECT_EQ(entries, made);
}

const std::string aStrayNote = "heli: swap the rotor texture\n";
const std::string notAMesh = "not a mesh, and no mesh beside it is named so\n";

INSTANTIATE_TEST_SUITE_P(Drops, PassedOver,
                         ::testing::Values(PassedOverCase{"AStrayText", "heli edits.txt", aStrayNote,
                                                          "not a mesh, a mesh's text or a folder"},
                                           PassedOverCase{"ATexture", "wood_c.tga", "TGA bytes",
                                                          "not a mesh, a mesh's text or a folder"},
                                           PassedOverCase{"ATextNamedLikeTheMeshButNotAfterIt", "crate.txt", aStrayNote,
                                                          "not a mesh, a mesh's text or a folder"},
                                           PassedOverCase{"ATextWithoutItsMesh", "barrel.staticMesh.txt", notAMesh,
                                                          "no mesh beside it: barrel.staticMesh"},
                                           PassedOverCase{"ATextWithoutItsMeshInCapitals", "BARREL.STATICMESH.TXT",
                                                          notAMesh, "no mesh beside it: BARREL.STATICMESH"},
                                           PassedOverCase{"ACollisionMesh", "crate.collisionMesh", notAMesh,
                                                          "a CollisionMesh, which the tool does not read"}),
                         testing::CaseName());

// Select all and drop: the mesh is applied from its edited text, and not
// exported again over the edit.
TEST(DroppedPaths, AMeshWithItsEditedTextIsAppliedAndNotExportedAgain) {
    TempDir dir;
    const std::string mesh = dir.file("crate.staticMesh");
    writeBytes(mesh, crateBytes());
    writeEditedText(mesh);
    const std::string text = readText(mesh + ".txt");
    for (const std::vector<std::string>& drop :
         {std::vector<std::string>{"crate.staticMesh", "crate.staticMesh.txt"},
          std::vector<std::string>{"crate.staticMesh.txt", "crate.staticMesh"}}) {
        writeBytes(mesh, crateBytes());
        const testing::ToolRun run = runTool(drop, {}, dir.path().string());
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.output, "[done] crate.staticMesh\n" + dropSummary(1, 0, 0, 0, 0, 0));
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(readBytes(mesh), meshTheBatchApplies(text));
        EXPECT_EQ(readText(mesh + ".txt"), text);
    }
}

// A folder dropped after one of its texts was edited: that mesh is kept,
// with the way to apply it; the others' texts are left as they are.
TEST(DroppedPaths, AFolderWithOneEditedTextKeepsItAndSaysHowToApplyIt) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "mod");
    writeBytes(dir.file("mod/a.staticMesh"), crateBytes());
    writeBytes(dir.file("mod/b.staticMesh"), crateBytes());
    ASSERT_EQ(runTool({"mod"}, {}, dir.path().string()).exitCode, 0);
    writeEditedText(dir.file("mod/a.staticMesh"));
    const std::string edit = readText(dir.file("mod/a.staticMesh.txt"));
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    const std::string a = std::string("mod") + separator + "a.staticMesh";
    const std::string b = std::string("mod") + separator + "b.staticMesh";

    const testing::ToolRun run = runTool({"mod"}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("[kept] " + a + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[unchanged] " + b + "\n"), std::string::npos) << run.output;
    EXPECT_TRUE(run.output.ends_with(dropSummary(0, 0, 1, 1, 0, 0))) << run.output;
    EXPECT_EQ(run.errors, "morvMaterials: " + a + ".txt: its text was edited: drop the text to apply it\n");
    EXPECT_EQ(readText(dir.file("mod/a.staticMesh.txt")), edit);
    EXPECT_EQ(readBytes(dir.file("mod/a.staticMesh")), crateBytes());

    // Dropped with its text, the folder's mesh is applied once and not exported.
    const testing::ToolRun both = runTool({"mod", a + ".txt"}, {}, dir.path().string());
    EXPECT_EQ(both.exitCode, 0) << both.errors;
    EXPECT_EQ(both.errors, "");
    EXPECT_TRUE(both.output.ends_with(dropSummary(1, 0, 1, 0, 0, 0))) << both.output;
    EXPECT_EQ(readBytes(dir.file("mod/a.staticMesh")), meshTheBatchApplies(edit));
    EXPECT_EQ(readText(dir.file("mod/a.staticMesh.txt")), edit);
}

}  // namespace
}  // namespace morv
