// What a Windows file keeps when its new contents take its place by one
// rename: its DACL with its protection flag, its named streams, its
// attributes; and that the hidden attribute of a temporary never stays on
// the file it becomes.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "safewrite/replacement_file.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::TempDir;
using testing::wide;

DWORD attributesOf(const std::string& path) { return GetFileAttributesW(wide(path).c_str()); }

// The file's DACL in SDDL, with its protection flag ("D:P(...)").
std::string daclOf(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return "";
    wchar_t* text = nullptr;
    std::string sddl;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
        for (const wchar_t* c = text; *c != L'\0'; ++c) sddl += static_cast<char>(*c);
        LocalFree(text);
    }
    LocalFree(descriptor);
    return sddl;
}

// A DACL of its own, protected from the folder's: full control for the
// user who runs the test, nothing for anyone else (where a new file in the
// folder lets everyone read it).
bool giveProtectedDacl(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    const DWORD result = SetNamedSecurityInfoW(wide(path).data(), SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return result == ERROR_SUCCESS;
}

// True when the new bytes replaced the file.
bool replace(const std::string& target, const std::string& bytes, ReplacementFile::Mode mode) {
    ReplacementFile file;
    if (!file.begin(target.c_str(), mode)) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file.stream());
    return file.commit(ReplacementFile::Durability::Synced);
}

TEST(ReplacementIdentity, ANewFileIsOrdinaryAndAReplacedOneKeepsItsAttributes) {
    TempDir dir;
    const std::string fresh = dir.file("new.txt");
    ASSERT_TRUE(replace(fresh, "new\n", ReplacementFile::Mode::Text));
    EXPECT_EQ(attributesOf(fresh) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u)
        << "attributes " << attributesOf(fresh);

    const std::string plain = dir.file("plain.staticMesh");
    testing::writeText(plain, "old");
    ASSERT_TRUE(SetFileAttributesW(wide(plain).c_str(), FILE_ATTRIBUTE_NORMAL));
    const std::string before = testing::fileIdOf(plain);
    ASSERT_TRUE(replace(plain, "new", ReplacementFile::Mode::Binary));
    EXPECT_EQ(attributesOf(plain) & FILE_ATTRIBUTE_HIDDEN, 0u) << "the temporary's hidden attribute stayed";
    EXPECT_NE(testing::fileIdOf(plain), before) << "rewritten in place rather than replaced by the rename";
    EXPECT_EQ(testing::readText(plain), "new");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"new.txt", "plain.staticMesh"}));
}

// With its protection flag where the system keeps one; Wine shows a DACL
// made from the Unix mode, which the copy must carry as well.
TEST(ReplacementIdentity, TheReplacedFileKeepsItsDacl) {
    TempDir dir;
    const std::string target = dir.file("guarded.staticMesh");
    testing::writeText(target, "old");
    ASSERT_TRUE(giveProtectedDacl(target));
    const std::string wanted = daclOf(target);
    ASSERT_FALSE(wanted.empty());
    const std::string before = testing::fileIdOf(target);
    ASSERT_TRUE(replace(target, "new", ReplacementFile::Mode::Binary));
    EXPECT_EQ(testing::readText(target), "new");
    EXPECT_EQ(daclOf(target), wanted);
    EXPECT_NE(testing::fileIdOf(target), before) << "rewritten in place rather than replaced by the rename";
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"guarded.staticMesh"});
}

TEST(ReplacementIdentity, TheReplacedFileKeepsItsNamedStreams) {
    TempDir dir;
    const std::string target = dir.file("noted.staticMesh");
    testing::writeText(target, "old");
    const HANDLE stream =
        CreateFileW(wide(target + ":note").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // Wine has no named streams: it makes a file of that name beside the target.
    if (stream == INVALID_HANDLE_VALUE || dir.entries().size() != 1) {
        if (stream != INVALID_HANDLE_VALUE) CloseHandle(stream);
        GTEST_SKIP() << "this file system has no named streams";
    }
    DWORD put = 0;
    WriteFile(stream, "from the mod manager", 20, &put, nullptr);
    CloseHandle(stream);
    ASSERT_TRUE(replace(target, "new", ReplacementFile::Mode::Binary));
    EXPECT_EQ(testing::readText(target), "new");
    EXPECT_EQ(testing::readText(target + ":note"), "from the mod manager");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"noted.staticMesh"});
}

}  // namespace
}  // namespace morv
