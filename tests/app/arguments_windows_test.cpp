// Arguments with characters beyond any legacy code page reach the Windows
// tool whole. (The console's UTF-8 code page is not tested: under Wine a
// console made without a terminal refuses code pages, and making one has
// hung a busy run.)
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/crate_edit.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

TEST(WindowsArguments, NamesBeyondTheLegacyCodePagesReachTheTool) {
    TempDir dir;
    const std::string name = "Kiste-\xC3\xA4\xE2\x82\xAC\xE6\xBC\xA2\xF0\x9F\x98\x80";  // ä € 漢 and an emoji
    const std::string mesh = dir.file(name + ".staticMesh");
    const std::string text = dir.file(name + ".txt");
    writeBytes(mesh, crateEdit().mesh);
    const ToolRun run = runTool({"-getMaterial", mesh, text});
    EXPECT_EQ(run.exitCode, 255) << run.output << run.errors;
    EXPECT_EQ(readText(text).rfind("// FILE: " + mesh, 0), 0u) << readText(text).substr(0, 200);
    EXPECT_EQ(dir.entries().size(), 2u);  // the mesh and its text, nothing beside them
}

}  // namespace
}  // namespace morv::testing
