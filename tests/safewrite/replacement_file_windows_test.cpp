// Replacing a mesh that another Windows program holds open.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "single/apply_material.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::TempDir;

// Another program holds the mesh open. Where it denies writing, the probe
// finds that out before anything is written; where it allows writing but not
// replacing, the rename fails. Either way the mesh keeps every byte.
TEST(ReplacementFile, MeshHeldOpenByAnotherProgramIsLeftWhole) {
    struct Case {
        DWORD share;
        const char* output;
    };
    const std::string couldNotCreate = "ERROR! Could not create file!: ";
    for (const Case c : {Case{FILE_SHARE_READ, nullptr},
                         Case{FILE_SHARE_READ | FILE_SHARE_WRITE,
                              "ERROR! Unable to write data to file\nERROR! Unable to update mesh file!\n"}}) {
        TempDir dir;
        const std::string mesh = dir.file("held.staticMesh");
        const std::string text = dir.file("held.txt");
        const std::vector<std::uint8_t> bytes = testing::buildMesh(testing::crateExample()).bytes;
        testing::writeBytes(mesh, bytes);
        testing::writeText(text, testing::readText(std::string(MORV_SOURCE_DIR) + "/examples/crate.txt"));
        HANDLE held =
            CreateFileA(mesh.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        ::testing::internal::CaptureStdout();
        const CommandResult result = applyMaterial(mesh.c_str(), text.c_str());
        const std::string output = ::testing::internal::GetCapturedStdout();
        CloseHandle(held);
        EXPECT_EQ(result, CommandResult::Failed);
        if (c.output != nullptr) {
            EXPECT_EQ(output, c.output);
        } else {
            EXPECT_EQ(output, couldNotCreate + mesh +
                                  "\n  Make sure this file is not read-only!\n\nERROR! Unable to update mesh file!\n");
        }
        EXPECT_EQ(testing::readBytes(mesh), bytes);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"held.staticMesh", "held.txt"}));
    }
}

}  // namespace
}  // namespace morv
