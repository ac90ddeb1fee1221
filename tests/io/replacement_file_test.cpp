/*
 * Checks that a target file is either replaced whole or left as it was. The portable tests begin a
 * ReplacementFile on a path, write to its stream and compare the target and the directory listing
 * before and after commit. The Windows test instead runs applyMaterial while another handle holds
 * the mesh, and compares the return code, the printed text, the mesh bytes and the listing.
 */
#include "io/replacement_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "commands/apply_material.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace morv {
namespace {

using testing::readText;
using testing::TempDir;

void put(ReplacementFile& file, const char* text) { std::fputs(text, file.stream()); }

TEST(ReplacementFile, TargetChangesOnlyOnCommit) {
    TempDir dir;
    const std::string target = dir.file("t.bin");
    testing::writeText(target, "old");
    {
        ReplacementFile file;
        ASSERT_EQ(file.begin(target.c_str(), ReplacementFile::Mode::Binary, ReplacementFile::SpecialTarget::Refuse), 0);
        put(file, "abandoned");
        EXPECT_EQ(readText(target), "old");
        // The temporary is in the target's own directory, so the listing shows it until the object
        // is destroyed or committed.
        EXPECT_EQ(dir.entries().size(), 2u);  // the target and its temporary
    }  // not committed: the temporary goes, the target stays
    EXPECT_EQ(readText(target), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.bin"});

    ReplacementFile file;
    ASSERT_EQ(file.begin(target.c_str(), ReplacementFile::Mode::Binary, ReplacementFile::SpecialTarget::Refuse), 0);
    put(file, "new");
    ASSERT_EQ(file.commit(ReplacementFile::Durability::Synced), 0);
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.bin"});
}

TEST(ReplacementFile, RefusesWhatCannotBeReplaced) {
    TempDir dir;
    ReplacementFile file;
    // One object takes all three refusals in turn, so a failed begin must not leave it in a state
    // that counts as begun; the commit below relies on that.
    EXPECT_EQ(file.begin("", ReplacementFile::Mode::Text, ReplacementFile::SpecialTarget::WriteDirectly), -1);
    EXPECT_EQ(file.begin(dir.file("missing/t.txt").c_str(), ReplacementFile::Mode::Text, ReplacementFile::SpecialTarget::WriteDirectly), -1);
    EXPECT_EQ(file.begin(dir.path().string().c_str(), ReplacementFile::Mode::Binary, ReplacementFile::SpecialTarget::Refuse), -1);
    EXPECT_EQ(file.commit(ReplacementFile::Durability::Unsynced), -1);  // nothing begun
    EXPECT_TRUE(dir.entries().empty());
}

#if defined(_WIN32)

// Another program holds the mesh open. Where it denies writing, the probe
// finds that out before anything is written; where it allows writing but not
// replacing, the rename fails. Either way the mesh keeps every byte.
TEST(ReplacementFile, MeshHeldOpenByAnotherProgramIsLeftWhole) {
    struct Case {
        DWORD share;
        // Null stands for the message that contains the mesh path, which is known only once the
        // TempDir exists.
        const char* output;
    };
    const std::string couldNotCreate = "ERROR! Could not create file!: ";
    // Neither case shares FILE_SHARE_DELETE, without which Windows does not let an open file be
    // replaced.
    for (const Case c : {Case{FILE_SHARE_READ, nullptr},
                         Case{FILE_SHARE_READ | FILE_SHARE_WRITE,
                              "ERROR! Unable to write data to file\nERROR! Unable to update mesh file!\n"}}) {
        TempDir dir;
        const std::string mesh = dir.file("held.staticMesh");
        const std::string text = dir.file("held.txt");
        const std::vector<std::uint8_t> bytes = testing::buildMesh(testing::crateExample()).bytes;
        testing::writeBytes(mesh, bytes);
        testing::writeText(text, testing::readText(std::string(MORV_SOURCE_DIR) + "/examples/crate.txt"));
        HANDLE held = CreateFileA(mesh.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        ::testing::internal::CaptureStdout();
        const int result = applyMaterial(mesh.c_str(), text.c_str());
        // Ends the capture before any check runs, so that failure reports are not swallowed and
        // the next round can start its own capture.
        const std::string output = ::testing::internal::GetCapturedStdout();
        // Released before the mesh is read back and before the TempDir goes, since Windows would
        // not delete a file held this way.
        CloseHandle(held);
        EXPECT_EQ(result, -2);
        if (c.output != nullptr) {
            EXPECT_EQ(output, c.output);
        } else {
            EXPECT_EQ(output, couldNotCreate + mesh +
                                  "\n  Make sure this file is not read-only!\n\nERROR! Unable to update mesh file!\n");
        }
        EXPECT_EQ(testing::readBytes(mesh), bytes);
        // Only the two inputs may be left; a forgotten temporary would show up here.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"held.staticMesh", "held.txt"}));
    }
}

#endif

}  // namespace
}  // namespace morv
