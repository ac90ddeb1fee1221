// A rewritten file stays the file it was: its other hard links, owner,
// group, mode, extended attributes and ACL, for both commands, whoever runs
// them.
// Where a rename could not carry one of these over (a second link, a copy
// that fails or is not allowed, a target that cannot be renamed over) the
// file is rewritten in place and keeps its inode.
// Users, faults and mounts come from Linux tools (setpriv, strace, unshare).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/crate_edit.h"
#include "tests/support/fault_tools.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

enum class Command { Apply, Export };

// Users and groups that exist nowhere else: the owner of a shared file, its
// group, and another user.
constexpr unsigned kOwner = 4244;
constexpr unsigned kGroup = 4242;
constexpr unsigned kMember = 4243;

struct Identity {
    ino_t inode = 0;
    nlink_t links = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::map<std::string, std::string> attributes;

    bool operator==(const Identity&) const = default;
};

std::map<std::string, std::string> attributesOf(const std::string& path) {
    std::map<std::string, std::string> attributes;
    std::string names(static_cast<std::size_t>(std::max<ssize_t>(listxattr(path.c_str(), nullptr, 0), 0)), '\0');
    names.resize(static_cast<std::size_t>(std::max<ssize_t>(listxattr(path.c_str(), names.data(), names.size()), 0)));
    for (std::size_t at = 0; at < names.size(); at += std::string(names.c_str() + at).size() + 1) {
        const std::string name(names.c_str() + at);
        std::string value(
            static_cast<std::size_t>(std::max<ssize_t>(getxattr(path.c_str(), name.c_str(), nullptr, 0), 0)), '\0');
        value.resize(static_cast<std::size_t>(
            std::max<ssize_t>(getxattr(path.c_str(), name.c_str(), value.data(), value.size()), 0)));
        attributes.emplace(name, value);
    }
    return attributes;
}

Identity identityOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    return {info.st_ino, info.st_nlink, info.st_uid, info.st_gid, info.st_mode, attributesOf(path)};
}

std::string describe(const Identity& id) {
    std::string text = "inode " + std::to_string(id.inode) + ", links " + std::to_string(id.links) + ", " +
                       std::to_string(id.owner) + ":" + std::to_string(id.group) + ", mode 0" +
                       std::to_string((id.mode >> 9) & 7) + std::to_string((id.mode >> 6) & 7) +
                       std::to_string((id.mode >> 3) & 7) + std::to_string(id.mode & 7);
    for (const auto& [name, value] : id.attributes) text += ", " + name + "=" + value;
    return text;
}

// One rewrite: a small mesh and a text that renames its first shader
// (apply), or the mesh and an earlier export to replace (export). Files
// live in data/, which nothing else uses.
class Rewrite {
public:
    explicit Rewrite(Command command) : command_(command) {
        fs::create_directories(folder());
        writeBytes(mesh(), crateEdit().mesh);
        if (command == Command::Apply) {
            writeBytes(text(), crateEdit().text);
            newBytes_ = crateEdit().editedMesh;
        } else {
            writeText(text(), "// an earlier export\n");
            newBytes_ = exportOf(mesh());
        }
        fs::permissions(folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    }

    fs::path folder() const { return dir_.path() / "data"; }
    std::string mesh() const { return (folder() / "crate.staticMesh").string(); }
    std::string text() const { return (folder() / "crate.txt").string(); }
    std::string target() const { return command_ == Command::Apply ? mesh() : text(); }
    std::string secondName() const { return (folder() / "second-name").string(); }
    std::vector<std::string> args() const {
        return {command_ == Command::Apply ? "-applyMaterial" : "-getMaterial", mesh(), text()};
    }
    const std::vector<std::uint8_t>& newBytes() const { return newBytes_; }

    // Entries of data/ other than the mesh, the text and a second name.
    std::vector<std::string> strayEntries() const {
        std::vector<std::string> stray;
        for (const auto& entry : fs::directory_iterator(folder())) {
            const std::string path = entry.path().string();
            if (path != mesh() && path != text() && path != secondName()) stray.push_back(entry.path().filename());
        }
        return stray;
    }

    fs::path outside() const { return dir_.path(); }

private:
    Command command_;
    TempDir dir_;
    std::vector<std::uint8_t> newBytes_;
};

void setAttribute(const std::string& path, const std::string& name, const std::string& value) {
    ASSERT_EQ(setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0)
        << "the file system refuses " << name << ": " << std::strerror(errno);
}

void changeOwner(const std::string& path, unsigned owner, unsigned group) {
    ASSERT_EQ(chown(path.c_str(), owner, group), 0) << std::strerror(errno);
}

// The stored form of a POSIX ACL (version 2, entries of tag, permissions,
// id): rw- for the owner, r-- for its group, the user reader and others.
std::string accessList(unsigned reader) {
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(2, 4);
    const struct {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    } entries[] = {
        {0x01, 6, 0xFFFFFFFF}, {0x02, 4, reader}, {0x04, 4, 0xFFFFFFFF}, {0x10, 4, 0xFFFFFFFF}, {0x20, 4, 0xFFFFFFFF}};
    for (const auto& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// strace failing every call of syscall.
std::vector<std::string> failingEvery(const std::string& syscall, const std::string& error) {
    return injectAtEvery(syscall, "error=" + error);
}

// ---------------------------------------------------------------------------
// A target with something a new file would not have.

enum class Setup {
    HardLink,              // a second name beside it
    UserAttribute,         // user. extended attributes (copied: the rename path)
    AccessList,            // a POSIX ACL that lets one more user read it (copied: the rename path)
    FailingAttributeCopy,  // user. attributes, and every fsetxattr fails
    FailingModeCopy,       // mode 0600, and every fchmod fails
    FailingOwnerCopy,      // another owner and group, and every fchown fails
    GroupMember,           // root:group 0664 in a group-writable folder, run by a member
    StickyFolder,          // another user's 0666 file in a 1777 folder
};

enum class Route { Rename, InPlace };

struct IdentityCase {
    const char* name;
    Command command;
    Setup setup;
    Route route;
};

class ReplacedFile : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(ReplacedFile, KeepsItsIdentity) {
    const IdentityCase& c = GetParam();
    Rewrite rewrite(c.command);
    const std::string target = rewrite.target();
    std::vector<std::string> prefix;
    switch (c.setup) {
    case Setup::HardLink: fs::create_hard_link(target, rewrite.secondName()); break;
    case Setup::UserAttribute:
    case Setup::FailingAttributeCopy:
        ASSERT_NO_FATAL_FAILURE(setAttribute(target, "user.morv.origin", "staging/crate"));
        ASSERT_NO_FATAL_FAILURE(setAttribute(target, "user.morv.binary", std::string("\0\1\377", 3)));
        if (c.setup == Setup::FailingAttributeCopy) {
            MORV_SKIP_UNLESS(FaultTool::Strace);
            prefix = failingEvery("fsetxattr", "EPERM");
        }
        break;
    case Setup::AccessList:
        ASSERT_NO_FATAL_FAILURE(setAttribute(target, "system.posix_acl_access", accessList(kMember)));
        break;
    case Setup::FailingModeCopy:
        MORV_SKIP_UNLESS(FaultTool::Strace);
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        prefix = failingEvery("fchmod", "EPERM");
        break;
    case Setup::FailingOwnerCopy:
        MORV_SKIP_UNLESS(FaultTool::Strace);
        ASSERT_NO_FATAL_FAILURE(changeOwner(target, kOwner, kGroup));
        prefix = failingEvery("fchown", "EPERM");
        break;
    case Setup::GroupMember:
        MORV_SKIP_UNLESS(FaultTool::Setpriv);
        ASSERT_NO_FATAL_FAILURE(changeOwner(rewrite.folder().string(), 0, kGroup));
        fs::permissions(rewrite.folder(), fs::perms::group_write, fs::perm_options::add);
        ASSERT_NO_FATAL_FAILURE(changeOwner(target, 0, kGroup));
        fs::permissions(target, fs::perms::group_write, fs::perm_options::add);
        prefix = asUser(kMember, {kGroup});
        break;
    case Setup::StickyFolder:
        MORV_SKIP_UNLESS(FaultTool::Setpriv);
        fs::permissions(rewrite.folder(), fs::perms::all | fs::perms::sticky_bit);
        ASSERT_NO_FATAL_FAILURE(changeOwner(target, kOwner, kOwner));
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
        prefix = asUser(kMember, {});
        break;
    }
    const Identity before = identityOf(target);

    const ToolRun run = runTool(rewrite.args(), prefix);
    EXPECT_EQ(run.exitCode, 255) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(readBytes(target) == rewrite.newBytes()) << "the target does not hold the new bytes";
    Identity after = identityOf(target);
    if (c.route == Route::Rename) {
        EXPECT_NE(after.inode, before.inode) << "a plain file should still be replaced by rename";
        after.inode = before.inode;
    }
    EXPECT_EQ(after, before) << "before: " << describe(before) << "\nafter:  " << describe(after);
    if (c.setup == Setup::HardLink) {
        EXPECT_TRUE(readBytes(rewrite.secondName()) == rewrite.newBytes()) << "the second name kept the old bytes";
    }
    EXPECT_EQ(rewrite.strayEntries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Identity, ReplacedFile,
    ::testing::Values(IdentityCase{"ApplyHardLinked", Command::Apply, Setup::HardLink, Route::InPlace},
                      IdentityCase{"ExportHardLinked", Command::Export, Setup::HardLink, Route::InPlace},
                      IdentityCase{"ApplyUserAttribute", Command::Apply, Setup::UserAttribute, Route::Rename},
                      IdentityCase{"ExportUserAttribute", Command::Export, Setup::UserAttribute, Route::Rename},
                      IdentityCase{"ApplyAccessList", Command::Apply, Setup::AccessList, Route::Rename},
                      IdentityCase{"ExportAccessList", Command::Export, Setup::AccessList, Route::Rename},
                      IdentityCase{"ApplyAttributeCopyFails", Command::Apply, Setup::FailingAttributeCopy,
                                   Route::InPlace},
                      IdentityCase{"ApplyModeCopyFails", Command::Apply, Setup::FailingModeCopy, Route::InPlace},
                      IdentityCase{"ExportModeCopyFails", Command::Export, Setup::FailingModeCopy, Route::InPlace},
                      IdentityCase{"ApplyOwnerCopyFails", Command::Apply, Setup::FailingOwnerCopy, Route::InPlace},
                      IdentityCase{"ExportOwnerCopyFails", Command::Export, Setup::FailingOwnerCopy, Route::InPlace},
                      IdentityCase{"ApplyByGroupMember", Command::Apply, Setup::GroupMember, Route::InPlace},
                      IdentityCase{"ExportByGroupMember", Command::Export, Setup::GroupMember, Route::InPlace},
                      IdentityCase{"ApplyInStickyFolder", Command::Apply, Setup::StickyFolder, Route::InPlace},
                      IdentityCase{"ExportInStickyFolder", Command::Export, Setup::StickyFolder, Route::InPlace}),
    CaseName());

// ---------------------------------------------------------------------------
// A target that is itself a mount point: a file bound over it cannot be
// renamed over (EBUSY), so it is written in place, through to the bound file.

struct MountCase {
    const char* name;
    Command command;
};

class BindMountedFile : public ::testing::TestWithParam<MountCase> {};

TEST_P(BindMountedFile, IsRewrittenThroughTheMount) {
    MORV_SKIP_UNLESS(FaultTool::Unshare);
    const MountCase& c = GetParam();
    Rewrite rewrite(c.command);
    const std::string bound = (rewrite.outside() / "bound").string();
    fs::copy_file(rewrite.target(), bound);
    const Identity before = identityOf(bound);

    const std::string script = "mount --bind " + shellQuoted(bound) + " " + shellQuoted(rewrite.target()) +
                               " || { echo 'mount failed'; exit 99; }; exec \"$0\" \"$@\"";
    const ToolRun run = runTool(rewrite.args(), {"unshare", "-m", "bash", "-c", script});
    EXPECT_EQ(run.exitCode, 255) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(readBytes(bound) == rewrite.newBytes()) << "the bound file does not hold the new bytes";
    EXPECT_EQ(identityOf(bound), before);
    EXPECT_EQ(rewrite.strayEntries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Identity, BindMountedFile,
                         ::testing::Values(MountCase{"Apply", Command::Apply}, MountCase{"Export", Command::Export}),
                         CaseName());

}  // namespace
}  // namespace morv::testing
