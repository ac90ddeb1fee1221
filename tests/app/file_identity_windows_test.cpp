// The Windows side of keeping a file's identity, for both commands: the
// read-only attribute refuses the write, the hidden and system attributes
// stay, a hard link stays in step (the file is rewritten in place), and a
// symbolic link is followed to its file and stays a link. The POSIX twins
// are in file_identity_posix_test.cpp and fault_injection_posix_test.cpp.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/crate_edit.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

// A case pairs one command with one setup, and a single test body builds a mesh and a text,
// prepares the file to be rewritten, runs the tool once and compares the result. The command
// decides which file that is: the mesh for Apply, the text for Export. The setup is consulted
// twice, once to prepare the file and once to check what must have survived.
enum class Command { Apply, Export };

enum class Setup {
    ReadOnly,      // FILE_ATTRIBUTE_READONLY: refused
    HiddenSystem,  // FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM: kept
    HardLink,      // a second name: both show the new bytes
    SymbolicLink,  // the command is given a link to the file: the file changes, the link stays
};

struct WindowsCase {
    const char* name;
    Command command;
    Setup setup;
};

// For a symbolic link this reports on the link itself, not on the file it leads to. A missing path
// gives INVALID_FILE_ATTRIBUTES, which has every bit set, so a bit test alone does not show that
// the path exists; the folder listing at the end of the test does.
DWORD attributesOf(const fs::path& path) { return GetFileAttributesW(path.wstring().c_str()); }

// The number of names the file has, or 0 when it cannot be opened or queried. An existing file has
// at least one name, so 0 cannot pass for the 2 the hard link case expects.
DWORD linksOf(const fs::path& path) {
    const HANDLE handle =
        CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    // Closed before either result is returned, since a handle left open could keep the temporary
    // folder from being removed.
    CloseHandle(handle);
    return known ? info.nNumberOfLinks : 0;
}

class WindowsFile : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsFile, KeepsItsIdentity) {
    const WindowsCase& c = GetParam();
    TempDir dir;
    const fs::path mesh = dir.path() / "crate.staticMesh";
    const fs::path text = dir.path() / "crate.txt";
    const fs::path target = c.command == Command::Apply ? mesh : text;
    // Created only by the two link setups. It shares the target's extension because the symbolic
    // link case passes this path to the tool.
    const fs::path other = dir.path() / (c.command == Command::Apply ? "other.staticMesh" : "other.txt");
    writeBytes(mesh.string(), crateEdit().mesh);
    std::vector<std::uint8_t> oldBytes;
    std::vector<std::uint8_t> newBytes;
    if (c.command == Command::Apply) {
        writeBytes(text.string(), crateEdit().text);
        oldBytes = crateEdit().mesh;
        newBytes = crateEdit().editedMesh;
    } else {
        // The expected text comes from the mesh, while the text on disk starts as a different
        // line, so a run that writes nothing cannot pass.
        newBytes = exportOf(mesh.string());
        writeText(text.string(), "// an earlier export\r\n");
        oldBytes = readBytes(text.string());
    }

    // typed is the path given on the command line and target the file whose bytes must change.
    // They differ only for a symbolic link.
    fs::path typed = target;
    constexpr DWORD hiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    switch (c.setup) {
    case Setup::ReadOnly: ASSERT_TRUE(SetFileAttributesW(target.wstring().c_str(), FILE_ATTRIBUTE_READONLY)); break;
    case Setup::HiddenSystem: ASSERT_TRUE(SetFileAttributesW(target.wstring().c_str(), hiddenSystem)); break;
    case Setup::HardLink:
        ASSERT_TRUE(CreateHardLinkW(other.wstring().c_str(), target.wstring().c_str(), nullptr));
        // Checked before the run so that a 2 afterwards means the link was kept. Replacing the
        // target by rename would leave it with 1 link and the other name with the old bytes.
        ASSERT_EQ(linksOf(target), 2u);
        break;
    case Setup::SymbolicLink:
        // The link holds a bare file name, which Windows resolves from the link's own folder,
        // where the target also lies.
        typed = other;
        // Wine 8's CreateSymbolicLinkW reports success and makes nothing; a
        // link made on its Unix side is tested by tests/windows/wine_process_test.sh.
        if (!CreateSymbolicLinkW(other.wstring().c_str(), target.filename().wstring().c_str(),
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
            attributesOf(other) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "this system makes no symbolic links from a Windows program (Wine 8 does not)";
        break;
    }
    // Only the file being written is reached through typed; the other argument stays a plain path.
    // Apply through a link therefore gets other.staticMesh and crate.txt.
    const std::string meshArg = c.command == Command::Apply ? typed.string() : mesh.string();
    const std::string textArg = c.command == Command::Apply ? text.string() : typed.string();

    const ToolRun run = runTool({c.command == Command::Apply ? "-applyMaterial" : "-getMaterial", meshArg, textArg});
    // A refusal exits with 254 and explains itself on standard output: Apply names the mesh path
    // as it was typed, Export names no path.
    if (c.setup == Setup::ReadOnly) {
        EXPECT_EQ(run.exitCode, 254);
        EXPECT_EQ(run.output,
                  c.command == Command::Apply
                      ? "ERROR! Could not create file!: " + meshArg +
                            "\n  Make sure this file is not read-only!\n\nERROR! Unable to update mesh file!\n"
                      : std::string("ERROR! Unable to write material file!\n"));
        EXPECT_TRUE(readBytes(target.string()) == oldBytes) << "a read-only file was changed";
        EXPECT_NE(attributesOf(target) & FILE_ATTRIBUTE_READONLY, 0u);
        SetFileAttributesW(target.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
    } else {
        EXPECT_EQ(run.exitCode, 255) << run.output;
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(readBytes(target.string()) == newBytes) << "the file does not hold the new bytes";
    }
    switch (c.setup) {
    case Setup::ReadOnly: break;
    case Setup::HiddenSystem:
        // Masking ignores other bits that a write may set. Hidden is 0x2 and system 0x4, so with
        // the archive bit 0x20 the value 0x26 still gives 0x6.
        EXPECT_EQ(attributesOf(target) & hiddenSystem, hiddenSystem) << "attributes now " << attributesOf(target);
        SetFileAttributesW(target.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        break;
    case Setup::HardLink:
        EXPECT_EQ(linksOf(target), 2u);
        EXPECT_TRUE(readBytes(other.string()) == newBytes) << "the second name kept the old bytes";
        break;
    case Setup::SymbolicLink:
        // Together with the check of the target's bytes above, this shows that the write went
        // through the link.
        EXPECT_NE(attributesOf(other) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link was replaced by a file";
        break;
    }
    // The whole folder is compared, so a temporary file left behind fails the test, also after a
    // refused write. The comparison depends on order, hence the sort.
    std::vector<std::string> expected{"crate.staticMesh", "crate.txt"};
    if (c.setup == Setup::HardLink || c.setup == Setup::SymbolicLink) expected.push_back(other.filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
}

// Each of the four setups runs with both commands, giving eight cases. A new setup needs an arm in
// both switches of the test body.
INSTANTIATE_TEST_SUITE_P(Windows, WindowsFile,
                         ::testing::Values(WindowsCase{"ApplyReadOnly", Command::Apply, Setup::ReadOnly},
                                           WindowsCase{"ExportReadOnly", Command::Export, Setup::ReadOnly},
                                           WindowsCase{"ApplyHiddenSystem", Command::Apply, Setup::HiddenSystem},
                                           WindowsCase{"ExportHiddenSystem", Command::Export, Setup::HiddenSystem},
                                           WindowsCase{"ApplyHardLinked", Command::Apply, Setup::HardLink},
                                           WindowsCase{"ExportHardLinked", Command::Export, Setup::HardLink},
                                           WindowsCase{"ApplyThroughSymbolicLink", Command::Apply, Setup::SymbolicLink},
                                           WindowsCase{"ExportThroughSymbolicLink", Command::Export,
                                                       Setup::SymbolicLink}),
                         CaseName());

}  // namespace
}  // namespace morv::testing
