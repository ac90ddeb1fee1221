// The Windows tool's words in and out: arguments with characters beyond
// any legacy code page reach it whole, and a console it writes to shows
// UTF-8 while it runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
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

TEST(WindowsConsole, ShowsUtf8WhileTheToolWritesToIt) {
    FreeConsole();
    if (!AllocConsole()) GTEST_SKIP() << "no console can be made here";
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, console);
    const bool settable = SetConsoleOutputCP(850) != 0;
    if (settable) platform::prepareStandardStreams();
    const UINT shown = GetConsoleOutputCP();
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    CloseHandle(console);
    FreeConsole();
    if (!settable) GTEST_SKIP() << "this console's code page cannot be set (Wine's console without a terminal)";
    EXPECT_EQ(shown, static_cast<UINT>(CP_UTF8));
}

}  // namespace
}  // namespace morv::testing
