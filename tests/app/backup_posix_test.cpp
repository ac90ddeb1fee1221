// --backup DIR over a real tree: hard-linked, symbolically linked,
// read-only-folder and nested meshes; the old file linked into DIR where it
// is renamed over (same inode), copied onto another file system (/dev/shm, a
// tmpfs) and where the mesh is rewritten in place; the manifest's lines and
// hashes; the refusals that write nothing; --backup-append; -restoreMeshes,
// which gives every mesh back byte for byte with its identity, keeps one
// changed since unless --force, and checks the kept copy. (An interrupt at
// every step: tests/engine/backup_interrupt_posix_test.cpp.)
// POSIX links, inodes and signals: the Windows build leaves this suite out.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "tests/support/crate_edit.h"
#include "tests/support/fault_tools.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

// Hashes with 128-bit XXH3 and spells the canonical form, which is big-endian on any host, as 32
// lowercase hex digits. Each byte gives its high half first, so 0x3f becomes "3f".
std::string hashOf(const std::vector<std::uint8_t>& bytes) {
    const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : canonical.digest) hex.append({digits[byte >> 4], digits[byte & 15]});
    return hex;
}

// stat() follows symbolic links, so for mod/sym.staticMesh the inode, owner and links are those of
// the file it points to. A failed call is recorded as a test failure and leaves the zeroed status
// to be returned.
struct stat statOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
}

// The manifest's lines by mesh path, each split at its tabs.
std::map<std::string, std::vector<std::string>> manifestOf(const std::string& dir) {
    std::map<std::string, std::vector<std::string>> lines;
    const std::string text = readText(dir + "/morvMaterials-backup.tsv");
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // Without a final line feed, end is npos; end - at is then still larger than what remains,
        // and substr cuts it to the rest of the text.
        const std::string line = text.substr(at, end - at);
        std::vector<std::string> fields;
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            // The last field works the same way: no tab is found, so the length runs past the line
            // and substr stops at its end. A line without tabs becomes one field.
            fields.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        // Keyed by the first field as written, with escapes left in. A repeated path would
        // overwrite its earlier line, so the map's size counts distinct meshes, not lines.
        lines[fields[0]] = fields;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// A mod's tree, in a scratch folder the tool runs in: each mesh the crate,
// each with the text that renames its first shader.
//   mod/a.staticMesh                 renamed over
//   mod/deep/er/b.staticMesh         nested
//   mod/linked.staticMesh            another link of it outside the tree: rewritten in place
//   mod/sym.staticMesh               a symbolic link to a file outside the tree
//   mod/ro/c.staticMesh              in a read-only folder (root may still write it)
struct Tree {
    TempDir dir;
    std::vector<std::string> meshes = {"mod/a.staticMesh", "mod/deep/er/b.staticMesh", "mod/linked.staticMesh",
                                       "mod/ro/c.staticMesh", "mod/sym.staticMesh"};

    Tree() {
        for (const char* folder : {"mod/deep/er", "mod/ro", "outside"}) fs::create_directories(dir.path() / folder);
        for (const std::string& mesh : meshes) {
            // The symbolic link does not exist yet, and writing to its path now would put an
            // ordinary file in its place; its target is written after the loop.
            if (mesh == "mod/sym.staticMesh") continue;
            writeBytes(at(mesh), crateEdit().mesh);
        }
        writeBytes(at("outside/sym-target.staticMesh"), crateEdit().mesh);
        // The target is relative to the folder that holds the link, so it climbs out of mod before
        // it enters outside.
        fs::create_symlink("../outside/sym-target.staticMesh", at("mod/sym.staticMesh"));
        fs::create_hard_link(at("mod/linked.staticMesh"), at("outside/linked.staticMesh"));
        // The texts must be written before the next statement takes the write permission from
        // mod/ro, or an ordinary user could not create the one in there.
        for (const std::string& mesh : meshes) writeBytes(at(mesh + ".txt"), crateEdit().text);
        fs::permissions(at("mod/ro"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    }
    // Runs before dir is destroyed, so the read-only folder is writable again by the time the
    // scratch folder goes. An ordinary user could not delete the files in it otherwise.
    ~Tree() { fs::permissions(at("mod/ro"), fs::perms::owner_all); }

    std::string at(const std::string& path) const { return dir.file(path); }
    // The tool starts inside the scratch folder, which is why arguments, manifest lines and
    // messages can be compared as short relative paths such as "mod/a.staticMesh".
    ToolRun run(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {}) const {
        return runTool(args, prefix, dir.path().string());
    }
    std::vector<std::uint8_t> bytes(const std::string& path) const { return readBytes(at(path)); }
};

// The hashes of the mesh before and after its text is applied. Every mesh in the tree starts from
// the same bytes, so one pair serves all their manifest lines.
const std::string oldHash = hashOf(crateEdit().mesh);
const std::string newHash = hashOf(crateEdit().editedMesh);

TEST(Backup, KeepsEveryMeshsOldBytesLinkedWhereRenamedOverWithItsManifestLine) {
    Tree tree;
    std::map<std::string, ino_t> inodeBefore;
    // Taken before the run, because a mesh that is renamed over has a different file, and so
    // another inode, at its path afterwards.
    for (const std::string& mesh : tree.meshes) inodeBefore[mesh] = statOf(tree.at(mesh)).st_ino;
    const ToolRun run = tree.run({"-applyMaterials", "--backup", "bak", "mod"});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const std::map<std::string, std::vector<std::string>> manifest = manifestOf(tree.at("bak"));
    ASSERT_EQ(manifest.size(), tree.meshes.size()) << readText(tree.at("bak/morvMaterials-backup.tsv"));
    for (const std::string& mesh : tree.meshes) {
        SCOPED_TRACE(mesh);
        // Drops the four characters of "mod/": mod/deep/er/b.staticMesh is kept as
        // deep/er/b.staticMesh below the backup folder.
        const std::string below = mesh.substr(4);
        EXPECT_EQ(tree.bytes(mesh), crateEdit().editedMesh);
        EXPECT_EQ(tree.bytes("bak/" + below), crateEdit().mesh);
        // The six fields in order: mesh path, kept path, old size, old hash, new size, new hash.
        // Other tests pick the hashes out by index, 3 for the old and 5 for the new.
        const std::vector<std::string> expected = {mesh,
                                                   below,
                                                   std::to_string(crateEdit().mesh.size()),
                                                   oldHash,
                                                   std::to_string(crateEdit().editedMesh.size()),
                                                   newHash};
        EXPECT_EQ(manifest.at(mesh), expected);
        const struct stat kept = statOf(tree.at("bak/" + below));
        if (mesh == "mod/linked.staticMesh") {
            // Rewritten in place: the mesh keeps its inode and links, its old bytes are a copy.
            EXPECT_EQ(statOf(tree.at(mesh)).st_ino, inodeBefore[mesh]);
            // The two names are mod/linked.staticMesh and outside/linked.staticMesh. A rename
            // would have split them and left the outer one with the old bytes, which the next
            // check would show.
            EXPECT_EQ(statOf(tree.at(mesh)).st_nlink, 2u);
            EXPECT_EQ(tree.bytes("outside/linked.staticMesh"), crateEdit().editedMesh);
            EXPECT_NE(kept.st_ino, inodeBefore[mesh]);
        } else {
            EXPECT_EQ(kept.st_ino, inodeBefore[mesh]) << "the old file itself, not a copy";
            // The backup's link is the old file's last one: the rename took away the name it had
            // in the tree.
            EXPECT_EQ(kept.st_nlink, 1u);
        }
    }
    EXPECT_TRUE(fs::is_symlink(tree.at("mod/sym.staticMesh")));
}

// /dev/shm is a tmpfs: another file system than the scratch folder's.
TEST(Backup, CopiesAndSyncsOntoAnotherFileSystem) {
    Tree tree;
    struct stat shm {};
    // Hard links cannot cross file systems, so a different device number is what forces the copy.
    // With equal numbers the test would prove nothing about copying and is skipped.
    if (stat("/dev/shm", &shm) != 0 || shm.st_dev == statOf(tree.at("mod")).st_dev)
        GTEST_SKIP() << "no /dev/shm on another file system";
    // The process id keeps test processes running side by side apart, and the removal that follows
    // clears what an earlier process with the same id may have left.
    const std::string dir = "/dev/shm/morv-backup-test-" + std::to_string(getpid());
    fs::remove_all(dir);
    const ToolRun run = tree.run({"-applyMaterials", "--backup", dir, "mod"});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    const std::map<std::string, std::vector<std::string>> manifest = manifestOf(dir);
    EXPECT_EQ(manifest.size(), tree.meshes.size());
    for (const std::string& mesh : tree.meshes) {
        SCOPED_TRACE(mesh);
        EXPECT_EQ(readBytes(dir + "/" + mesh.substr(4)), crateEdit().mesh);
        EXPECT_EQ(tree.bytes(mesh), crateEdit().editedMesh);
        EXPECT_EQ(manifest.at(mesh).at(3), oldHash);
    }
    // This folder lies outside the scratch folder, so it has to be removed here.
    fs::remove_all(dir);
}

// Only the meshes replaced are kept: not one whose text changes nothing,
// not one that failed, and a dry run makes no folder at all.
TEST(Backup, KeepsNothingOfMeshesLeftAlone) {
    Tree tree;
    writeBytes(tree.at("mod/a.staticMesh.txt"), exportOf(tree.at("mod/a.staticMesh")));  // changes nothing
    writeBytes(tree.at("mod/deep/er/b.staticMesh"), {1, 2, 3});                          // no mesh
    const ToolRun dry = tree.run({"-applyMaterials", "-n", "--backup", "bak", "mod"});
    // The status is 1 because b.staticMesh no longer holds a mesh and fails; the dry run reports
    // that just as the real run below does.
    EXPECT_EQ(dry.exitCode, 1) << dry.output;
    EXPECT_FALSE(fs::exists(tree.at("bak")));
    const ToolRun run = tree.run({"-applyMaterials", "--backup", "bak", "mod"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::map<std::string, std::vector<std::string>> manifest = manifestOf(tree.at("bak"));
    // Of the five meshes, a is unchanged and b fails, which leaves linked, c and sym.
    EXPECT_EQ(manifest.size(), 3u);
    EXPECT_EQ(manifest.count("mod/a.staticMesh"), 0u);
    EXPECT_EQ(manifest.count("mod/deep/er/b.staticMesh"), 0u);
    EXPECT_FALSE(fs::exists(tree.at("bak/a.staticMesh")));
    // Not even the folder is made: deep would have held b alone.
    EXPECT_FALSE(fs::exists(tree.at("bak/deep")));
}

// One command line that must be turned down, with the state that provokes it. The detail is
// searched for as a substring of standard error, so it need not be the whole line.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    void (*prepare)(const Tree& tree);  // what stands there before
    const char* detail;                 // a part of the line on standard error
};

void nothing(const Tree&) {}
// A well-formed line of six fields for a single mesh. Its sizes of 1 do not fit the mesh and no
// kept file lies beside it, so the refusal has to come from the mesh's path being listed.
void earlierBackup(const Tree& tree) {
    fs::create_directories(tree.at("bak"));
    writeText(tree.at("bak/morvMaterials-backup.tsv"),
              "mod/ro/c.staticMesh\tro/c.staticMesh\t1\t" + oldHash + "\t1\t" + newHash + "\n");
}
// No manifest here, just a file at the very place where b would be kept; it must not be
// overwritten.
void strayFile(const Tree& tree) {
    fs::create_directories(tree.at("bak/deep/er"));
    writeText(tree.at("bak/deep/er/b.staticMesh"), "x");
}
// Two fields where a manifest line has six.
void malformedManifest(const Tree& tree) {
    fs::create_directories(tree.at("bak"));
    writeText(tree.at("bak/morvMaterials-backup.tsv"), "mod/a.staticMesh\ta.staticMesh\n");
}
void fileAsFolder(const Tree& tree) { writeText(tree.at("bak"), "not a folder"); }
// Meshes named directly are kept by their file name, without their folder. This second
// a.staticMesh therefore competes with mod/a.staticMesh for one place, bak/a.staticMesh.
void secondMeshOfTheName(const Tree& tree) {
    writeBytes(tree.at("outside/a.staticMesh"), crateEdit().mesh);
    writeBytes(tree.at("outside/a.staticMesh.txt"), crateEdit().text);
}

class BackupRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BackupRefused, BeforeAnythingIsWritten) {
    const RefusalCase& c = GetParam();
    Tree tree;
    c.prepare(tree);
    // Some cases set up bak and others do not, and in one it is an ordinary file, so its existence
    // is compared with this value instead of a fixed one.
    const bool existed = fs::exists(tree.at("bak"));
    // An empty string stands for no manifest. That covers bak being an ordinary file as well,
    // since no path below it names a regular file.
    const std::string before = existed && fs::is_regular_file(tree.at("bak/morvMaterials-backup.tsv"))
                                   ? readText(tree.at("bak/morvMaterials-backup.tsv"))
                                   : "";
    const ToolRun run = tree.run(c.args);
    // Status 2 marks a run refused as a whole, unlike the 1 that a run with single failed meshes
    // ends with. The empty output checked below shows that no mesh was even reported.
    EXPECT_EQ(run.exitCode, 2) << run.output << run.errors;
    EXPECT_NE(run.errors.find(c.detail), std::string::npos) << run.errors;
    EXPECT_EQ(run.output, "");
    for (const std::string& mesh : tree.meshes) EXPECT_EQ(tree.bytes(mesh), crateEdit().mesh) << mesh;
    EXPECT_EQ(fs::exists(tree.at("bak")), existed);
    if (!before.empty()) {
        EXPECT_EQ(readText(tree.at("bak/morvMaterials-backup.tsv")), before);
    }
    // Names a mesh that the cases do not put into bak beforehand, so finding it would mean that
    // keeping had begun before the refusal.
    EXPECT_FALSE(fs::exists(tree.at("bak/a.staticMesh")));
    // Matters for the case whose backup folder lies inside the walked tree: the folder must not be
    // created before it is refused.
    EXPECT_FALSE(fs::exists(tree.at("mod/bak")));
}

// The name of a case becomes part of the gtest test name, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupRefused,
    ::testing::Values(
        RefusalCase{"EarlierRunsBackupOfAMesh",
                    {"-applyMaterials", "--backup", "bak", "mod"},
                    earlierBackup,
                    "holds an earlier run's backup of mod/ro/c.staticMesh"},
        RefusalCase{"AFileWhereAMeshWouldBeKept",
                    {"-applyMaterials", "--backup", "bak", "mod"},
                    strayFile,
                    "bak/deep/er/b.staticMesh, where mod/deep/er/b.staticMesh would be kept, exists"},
        RefusalCase{"MalformedManifest",
                    {"-applyMaterials", "--backup", "bak", "mod"},
                    malformedManifest,
                    "line 1 is not a line of a backup manifest"},
        RefusalCase{"FileInsteadOfAFolder",
                    {"-applyMaterials", "--backup", "bak", "mod"},
                    fileAsFolder,
                    "--backup bak is not a folder"},
        RefusalCase{"TwoMeshesAtOnePlace",
                    {"-applyMaterials", "--backup", "bak", "mod/a.staticMesh", "outside/a.staticMesh"},
                    secondMeshOfTheName,
                    "mod/a.staticMesh and outside/a.staticMesh would both be kept as bak/a.staticMesh"},
        RefusalCase{"FolderInsideTheTree",
                    {"-applyMaterials", "--backup", "mod/bak", "mod"},
                    nothing,
                    "is inside mod, which this run walks"},
        RefusalCase{"AppendWithoutBackup",
                    {"-applyMaterials", "--backup-append", "mod"},
                    nothing,
                    "--backup-append needs --backup DIR"},
        RefusalCase{"EmptyFolderName", {"-applyMaterials", "--backup=", "mod"}, nothing, "--backup needs a folder"},
        RefusalCase{"ReplaceNamesEarlierBackup",
                    {"-replaceNames", "--backup", "bak", "Shader", "X", "mod"},
                    earlierBackup,
                    "holds an earlier run's backup of mod/ro/c.staticMesh"}),
    [](const ::testing::TestParamInfo<RefusalCase>& test) { return std::string(test.param.name); });

// --backup-append keeps the earlier copy and its line, and adds the rest.
TEST(Backup, AppendKeepsTheEarlierCopyAndLine) {
    Tree tree;
    // Backs up one mesh named directly. It is kept as bak/a.staticMesh, the same place that the
    // later runs over the whole folder would use for it.
    ASSERT_EQ(tree.run({"-applyMaterials", "--backup", "bak", "mod/a.staticMesh"}).exitCode, 0);
    const std::string first = readText(tree.at("bak/morvMaterials-backup.tsv"));
    const ToolRun again = tree.run({"-applyMaterials", "--backup", "bak", "mod"});
    // Without --backup-append, one mesh already in the manifest is enough to refuse the whole run.
    EXPECT_EQ(again.exitCode, 2) << again.output;
    // The mesh's text changes it once more: the copy kept stays the oldest.
    writeBytes(tree.at("mod/a.staticMesh.txt"), crateEdit().text);
    // The first run left the edited bytes here, on which the text would change nothing. With the
    // old bytes back, the mesh is replaced again and meets its existing manifest line.
    writeBytes(tree.at("mod/a.staticMesh"), crateEdit().mesh);
    const ToolRun append = tree.run({"-applyMaterials", "--backup", "bak", "--backup-append", "mod"});
    EXPECT_EQ(append.exitCode, 0) << append.output << append.errors;
    const std::string manifest = readText(tree.at("bak/morvMaterials-backup.tsv"));
    // The old manifest must be an exact prefix of the new one: lines are added behind it, and none
    // is rewritten or reordered.
    EXPECT_EQ(manifest.substr(0, first.size()), first);
    EXPECT_EQ(manifestOf(tree.at("bak")).size(), tree.meshes.size());
    // The search starts where the old manifest ended, so a hit would be a second line for the same
    // mesh.
    EXPECT_EQ(manifest.find("mod/a.staticMesh", first.size()), std::string::npos) << manifest;
    for (const std::string& mesh : tree.meshes) EXPECT_EQ(tree.bytes("bak/" + mesh.substr(4)), crateEdit().mesh);
}

// -replaceNames takes the same shared path: its changed meshes are kept.
TEST(Backup, ReplaceNamesKeepsTheMeshesItChanges) {
    Tree tree;
    const ToolRun run = tree.run({"-replaceNames", "--backup", "bak", "--in", "shader", "_edited", "_x", "mod"});
    // No shader holds "_edited" before the texts are applied, so nothing is replaced and the run
    // ends with 1.
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;  // nothing matched
    EXPECT_FALSE(fs::exists(tree.at("bak/a.staticMesh")));
    // Clears whatever the first run left, so the second starts without a backup folder. remove_all
    // accepts a path that does not exist.
    fs::remove_all(tree.at("bak"));
    const ToolRun changed = tree.run({"-replaceNames", "--backup", "bak", "-j", "2", "a", "A", "mod"});
    ASSERT_EQ(changed.exitCode, 0) << changed.output << changed.errors;
    const std::map<std::string, std::vector<std::string>> manifest = manifestOf(tree.at("bak"));
    EXPECT_EQ(manifest.size(), tree.meshes.size());
    for (const std::string& mesh : tree.meshes) {
        SCOPED_TRACE(mesh);
        EXPECT_EQ(tree.bytes("bak/" + mesh.substr(4)), crateEdit().mesh);
        // No prepared hash exists for this replacement, so the expected new hash is taken from the
        // mesh as the run left it.
        EXPECT_EQ(manifest.at(mesh).at(5), hashOf(tree.bytes(mesh)));
    }
}

// What a rewrite keeps of a mesh: its owner and mode (and for a mesh with
// other links, rewritten in place, its inode and links).
struct Identity {
    ino_t inode;
    nlink_t links;
    uid_t owner;
    gid_t group;
    mode_t mode;
};

// Goes through stat(), so for a symbolic link this describes the target and not the link itself.
Identity identityOf(const std::string& path) {
    const struct stat status = statOf(path);
    return {status.st_ino, status.st_nlink, status.st_uid, status.st_gid, status.st_mode};
}

// A mesh put back has the owner, group, mode and links it had, and its
// inode too where it is rewritten in place (sameFile).
void expectIdentityAsBefore(const std::string& path, const Identity& before, bool sameFile) {
    const Identity now = identityOf(path);
    EXPECT_EQ(now.owner, before.owner);
    EXPECT_EQ(now.group, before.group);
    EXPECT_EQ(now.mode, before.mode);
    // Also tells a restored mesh from one merely linked to its kept copy: such a link would raise
    // the count from 1 to 2.
    EXPECT_EQ(now.links, before.links);
    if (sameFile) {
        EXPECT_EQ(now.inode, before.inode);
    }
}

// The closing line of a real restore. A dry run words its first count differently, so the test of
// it spells that line out.
std::string restoreSummary(int restored, int unchanged, int kept, int failed) {
    return "Restore summary: meshes restored " + std::to_string(restored) + ", unchanged " + std::to_string(unchanged) +
           ", kept " + std::to_string(kept) + ", failed " + std::to_string(failed) + "\n";
}

std::string lastLine(const std::string& output) {
    // Starting two characters from the end steps over the final line feed. For "a\nb\n" the search
    // starts at index 2, finds the line feed at 1 and returns "b\n"; with no earlier line feed the
    // whole output is the last line.
    const std::size_t start = output.rfind('\n', output.size() >= 2 ? output.size() - 2 : 0);
    return start == std::string::npos ? output : output.substr(start + 1);
}

TEST(Restore, GivesEveryMeshBackByteForByteWithItsIdentity) {
    Tree tree;
    fs::permissions(tree.at("mod/a.staticMesh"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);  // 0640
    // Giving a file to another owner takes root's privilege on Linux, so for an ordinary user the
    // test ends here. The odd ids make a restore that falls back to the runner's own ids visible.
    ASSERT_EQ(chown(tree.at("mod/deep/er/b.staticMesh").c_str(), 1234, 5678), 0);
    std::map<std::string, Identity> before;
    // Recorded after the mode and owner were changed and before the apply, so the restore is
    // measured against the state the user had set up.
    for (const std::string& mesh : tree.meshes) before[mesh] = identityOf(tree.at(mesh));
    ASSERT_EQ(tree.run({"-applyMaterials", "--backup", "bak", "mod"}).exitCode, 0);
    const ToolRun restore = tree.run({"-restoreMeshes", "bak"});
    EXPECT_EQ(restore.exitCode, 0) << restore.output << restore.errors;
    EXPECT_EQ(lastLine(restore.output), restoreSummary(5, 0, 0, 0));
    for (const std::string& mesh : tree.meshes) {
        SCOPED_TRACE(mesh);
        EXPECT_NE(restore.output.find("[done] " + mesh + "\n"), std::string::npos) << restore.output;
        EXPECT_EQ(tree.bytes(mesh), crateEdit().mesh);
        // The linked mesh alone must keep its inode, since it is rewritten in place. The others
        // may come back as new files, so for them the inode is not compared.
        expectIdentityAsBefore(tree.at(mesh), before[mesh], mesh == "mod/linked.staticMesh");
        // The kept copy stays, and the manifest too: a second restore finds nothing to do.
        EXPECT_EQ(tree.bytes("bak/" + mesh.substr(4)), crateEdit().mesh);
    }
    EXPECT_EQ(tree.bytes("outside/linked.staticMesh"), crateEdit().mesh);
    EXPECT_TRUE(fs::is_symlink(tree.at("mod/sym.staticMesh")));
    const ToolRun again = tree.run({"-restoreMeshes", "-j", "3", "bak"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    // The meshes already hold the bytes their manifest lines name as old, so all five count as
    // unchanged and the status stays 0.
    EXPECT_EQ(lastLine(again.output), restoreSummary(0, 5, 0, 0));
}

// -restoreMeshes tells its meshes in the manifest's order at any -j, a dry
// run too: meshes of very different sizes (the large ones' copies take far
// longer) and some changed since ([kept], told without a copy) would finish
// out of that order on several threads.
TEST(Restore, TellsEveryMeshInTheManifestsOrderAtAnyThreadCount) {
    TempDir dir;
    fs::create_directories(dir.path() / "mod");
    MeshDesc large = crateExample();
    // 4 << 20 is 4 MiB of trailing bytes, which makes copying this mesh far slower than copying
    // the plain crate.
    large.trailingBytes.assign(4 << 20, 'x');
    const std::vector<std::uint8_t> largeMesh = buildMesh(large).bytes;
    std::vector<std::string> meshes;
    for (int i = 0; i < 24; ++i) {
        meshes.push_back("mod/m" + std::to_string(i) + ".staticMesh");
        // Every fourth mesh is large, six of the 24 (m0, m4 up to m20), so slow and quick ones
        // alternate in whatever order the threads take them.
        writeBytes(dir.file(meshes.back()), i % 4 == 0 ? largeMesh : crateEdit().mesh);
    }
    const auto run = [&](const std::vector<std::string>& args) { return runTool(args, {}, dir.path().string()); };
    ASSERT_EQ(run({"-getMaterials", "mod"}).exitCode, 0);
    for (const std::string& mesh : meshes) editFirstShader(dir.file(mesh + ".txt"));
    ASSERT_EQ(run({"-applyMaterials", "-j", "8", "--backup", "bak", "mod"}).exitCode, 0);
    // The manifest's order, and what each line will say.
    std::vector<std::string> inManifest;
    const std::string manifest = readText(dir.file("bak/morvMaterials-backup.tsv"));
    // Takes the text before the first tab of each line. The step relies on each line ending in a
    // line feed: otherwise npos + 1 would be 0 and the loop would start over.
    for (std::size_t at = 0; at < manifest.size(); at = manifest.find('\n', at) + 1)
        inManifest.push_back(manifest.substr(at, manifest.find('\t', at) - at));
    ASSERT_EQ(inManifest.size(), meshes.size());
    // Matches m5 and m15, the two names that contain a 5. The names need no escaping, so manifest
    // paths and file paths can be tested alike.
    const auto changedSince = [](const std::string& mesh) { return mesh.find('5') != std::string::npos; };
    std::vector<std::vector<std::uint8_t>> after;
    for (const std::string& mesh : meshes) {
        if (changedSince(mesh)) {
            std::vector<std::uint8_t> bytes = readBytes(dir.file(mesh));
            // One extra byte gives contents that are neither the old nor the new bytes of the
            // manifest line, which is what makes the restore keep the mesh.
            bytes.push_back(7);
            writeBytes(dir.file(mesh), bytes);
        }
        // The state just before a restore, including the two changed meshes; it is written back
        // after each run below.
        after.push_back(readBytes(dir.file(mesh)));
    }
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-j", "1"}, {"-j", "8"}, {"-n", "-j", "1"}, {"-n", "-j", "8"}}) {
        // Relies on the option lists' layout: a dry run has "-n" first, and the thread count
        // stands last.
        const bool dry = options.front() == "-n";
        SCOPED_TRACE(options.back() + (dry ? " threads, dry run" : " threads"));
        std::string expected;
        for (const std::string& mesh : inManifest)
            expected += (changedSince(mesh) ? "[kept] " : dry ? "[would change] " : "[done] ") + mesh + "\n";
        std::vector<std::string> args = {"-restoreMeshes"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("bak");
        const ToolRun restore = run(args);
        // The two kept meshes make the status 1, in a dry run as well.
        EXPECT_EQ(restore.exitCode, 1) << restore.errors;
        // Compares the start of the output alone, as the summary follows the mesh lines.
        EXPECT_EQ(restore.output.substr(0, expected.size()), expected);
        // Put the run's changes back for the next.
        for (std::size_t i = 0; i < meshes.size(); ++i) writeBytes(dir.file(meshes[i]), after[i]);
    }
}

// The tree run by an ordinary user (not root, whose override would let it
// write into the read-only folder): the mesh there cannot be replaced, so
// the apply fails it, keeps no backup of it and leaves it as it was; the
// restore gives every other mesh back byte for byte, with its identity.
TEST(Restore, ByAnOrdinaryUserLeavesAMeshInAReadOnlyFolderAloneAndGivesTheRestBack) {
    Tree tree;
    std::vector<std::string> prefix;
    // Root may write into a read-only folder, so the tool is started as another user through a
    // command prefix. When the tests already run as an ordinary user, the prefix stays empty and
    // the tree belongs to the right user.
    if (geteuid() == 0) {
        MORV_SKIP_UNLESS(FaultTool::Setpriv);
        constexpr unsigned user = 4243;
        for (const auto& entry : fs::recursive_directory_iterator(tree.dir.path()))
            ASSERT_EQ(lchown(entry.path().c_str(), user, user), 0) << entry.path();
        // The walk lists what lies below the folder but not the folder itself, and the user must
        // be able to create bak in it.
        ASSERT_EQ(chown(tree.dir.path().c_str(), user, user), 0);
        prefix = asUser(user, {});
    }
    const std::string readOnly = "mod/ro/c.staticMesh";
    std::map<std::string, Identity> before;
    // Taken after the change of owner, which would otherwise look like a difference made by the
    // restore.
    for (const std::string& mesh : tree.meshes) before[mesh] = identityOf(tree.at(mesh));

    const ToolRun apply = tree.run({"-applyMaterials", "-j", "4", "--backup", "bak", "mod"}, prefix);
    EXPECT_EQ(apply.exitCode, 1) << apply.output << apply.errors;
    EXPECT_NE(apply.output.find("[failed] " + readOnly + "\nERROR! Could not create file!"), std::string::npos)
        << apply.output;
    EXPECT_NE(apply.errors.find(readOnly + ": cannot create a new file in its folder: Permission denied"),
              std::string::npos)
        << apply.errors;
    const std::map<std::string, std::vector<std::string>> manifest = manifestOf(tree.at("bak"));
    EXPECT_EQ(manifest.size(), tree.meshes.size() - 1);
    EXPECT_EQ(manifest.count(readOnly), 0u) << "a mesh left alone is not backed up";
    EXPECT_FALSE(fs::exists(tree.at("bak/ro/c.staticMesh")));
    for (const std::string& mesh : tree.meshes)
        EXPECT_EQ(tree.bytes(mesh), mesh == readOnly ? crateEdit().mesh : crateEdit().editedMesh) << mesh;

    const ToolRun restore = tree.run({"-restoreMeshes", "-j", "4", "bak"}, prefix);
    // Succeeds although the apply had a failure: the mesh that failed has no manifest line, so the
    // restore has nothing to do for it and counts four meshes.
    EXPECT_EQ(restore.exitCode, 0) << restore.output << restore.errors;
    EXPECT_EQ(lastLine(restore.output), restoreSummary(4, 0, 0, 0));
    for (const std::string& mesh : tree.meshes) {
        SCOPED_TRACE(mesh);
        EXPECT_EQ(tree.bytes(mesh), crateEdit().mesh);
        // The mesh in the read-only folder was never replaced, so it too must still have its first
        // inode, besides the one rewritten in place.
        expectIdentityAsBefore(tree.at(mesh), before[mesh], mesh == "mod/linked.staticMesh" || mesh == readOnly);
    }
    EXPECT_EQ(tree.bytes("outside/linked.staticMesh"), crateEdit().mesh);
    EXPECT_TRUE(fs::is_symlink(tree.at("mod/sym.staticMesh")));
}

TEST(Restore, KeepsAMeshChangedSinceUnlessForced) {
    Tree tree;
    ASSERT_EQ(tree.run({"-applyMaterials", "--backup", "bak", "mod"}).exitCode, 0);
    std::vector<std::uint8_t> changed = crateEdit().editedMesh;
    // With one byte more, the mesh matches neither hash of its manifest line, as if it had been
    // edited after the apply.
    changed.push_back(7);
    writeBytes(tree.at("mod/deep/er/b.staticMesh"), changed);
    const ToolRun dry = tree.run({"-restoreMeshes", "-n", "bak"});
    EXPECT_EQ(dry.exitCode, 1) << dry.output;
    // The dry run counts the changed mesh as kept and ends with 1, just as the real run does
    // further down.
    EXPECT_EQ(lastLine(dry.output),
              "Restore summary: meshes that would be restored 4, unchanged 0, kept 1, failed 0\n");
    EXPECT_EQ(tree.bytes("mod/a.staticMesh"), crateEdit().editedMesh) << "a dry run writes nothing";

    const ToolRun kept = tree.run({"-restoreMeshes", "bak"});
    EXPECT_EQ(kept.exitCode, 1) << kept.output;
    EXPECT_NE(kept.output.find("[kept] mod/deep/er/b.staticMesh\n"), std::string::npos) << kept.output;
    EXPECT_NE(kept.errors.find("mod/deep/er/b.staticMesh: changed since"), std::string::npos) << kept.errors;
    EXPECT_EQ(lastLine(kept.output), restoreSummary(4, 0, 1, 0));
    EXPECT_EQ(tree.bytes("mod/deep/er/b.staticMesh"), changed);
    EXPECT_EQ(tree.bytes("mod/a.staticMesh"), crateEdit().mesh);

    // --force restores it, and --backup keeps what it replaced.
    const ToolRun forced = tree.run({"-restoreMeshes", "--force", "--backup", "undo", "bak"});
    EXPECT_EQ(forced.exitCode, 0) << forced.output << forced.errors;
    EXPECT_EQ(lastLine(forced.output), restoreSummary(1, 4, 0, 0));
    EXPECT_EQ(tree.bytes("mod/deep/er/b.staticMesh"), crateEdit().mesh);
    EXPECT_EQ(tree.bytes("undo/deep/er/b.staticMesh"), changed);
    const std::map<std::string, std::vector<std::string>> undo = manifestOf(tree.at("undo"));
    ASSERT_EQ(undo.size(), 1u);
    // The roles turn round in this second backup: the old hash is that of the changed bytes just
    // replaced, and the new one is the original mesh's.
    EXPECT_EQ(undo.at("mod/deep/er/b.staticMesh").at(3), hashOf(changed));
    EXPECT_EQ(undo.at("mod/deep/er/b.staticMesh").at(5), oldHash);
}

TEST(Restore, FromAnotherFileSystemAndNeverFromACopyThatDiffers) {
    Tree tree;
    struct stat shm {};
    if (stat("/dev/shm", &shm) != 0 || shm.st_dev == statOf(tree.at("mod")).st_dev)
        GTEST_SKIP() << "no /dev/shm on another file system";
    const std::string dir = "/dev/shm/morv-restore-test-" + std::to_string(getpid());
    fs::remove_all(dir);
    ASSERT_EQ(tree.run({"-applyMaterials", "--backup", dir, "mod"}).exitCode, 0);
    std::vector<std::uint8_t> damaged = crateEdit().mesh;
    // Flips a single bit in the middle. The size stays right, so the hash has to reveal the
    // damage.
    damaged[damaged.size() / 2] ^= 1;
    writeBytes(dir + "/a.staticMesh", damaged);
    const ToolRun run = tree.run({"-restoreMeshes", dir});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("[failed] mod/a.staticMesh\n"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("does not hold the bytes its manifest line names"), std::string::npos) << run.errors;
    // The mesh must keep the bytes the apply gave it, and the loop below shows that one bad copy
    // does not stop the others from being restored.
    EXPECT_EQ(tree.bytes("mod/a.staticMesh"), crateEdit().editedMesh);
    for (const std::string& mesh : tree.meshes) {
        if (mesh != "mod/a.staticMesh") {
            EXPECT_EQ(tree.bytes(mesh), crateEdit().mesh) << mesh;
        }
    }
    // A replacement that was begun and given up must not leave its temporary file in the tree.
    for (const auto& entry : fs::recursive_directory_iterator(tree.at("mod")))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    fs::remove_all(dir);
}

// A name with a tab, a line feed and a percent sign is written escaped in
// the manifest and read back by the restore.
TEST(Restore, TakesNamesWithTabsLineFeedsAndPercentSignsFromTheManifest) {
    TempDir dir;
    // The name already contains "%41", which reads like an escape. Its percent sign must itself
    // become "%25", giving "%2541"; left as it is, it would come back as "A" and name another
    // file.
    const std::string name = "a\tb\nc%41.staticMesh";
    fs::create_directories(dir.path() / "mod");
    writeBytes(dir.file("mod/" + name), crateEdit().mesh);
    writeBytes(dir.file("mod/" + name + ".txt"), crateEdit().text);
    ASSERT_EQ(runTool({"-applyMaterials", "--backup", "bak", "mod"}, {}, dir.path().string()).exitCode, 0);
    const std::string line = readText(dir.file("bak/morvMaterials-backup.tsv"));
    // rfind from position 0 tests for a prefix. Both the mesh path and the kept path are escaped,
    // so the tabs left in the line are the separators.
    EXPECT_EQ(line.rfind("mod/a%09b%0Ac%2541.staticMesh\ta%09b%0Ac%2541.staticMesh\t", 0), 0u) << line;
    // Escaping concerns the manifest alone: the kept file carries the real name, with its tab and
    // line feed.
    EXPECT_EQ(readBytes(dir.file("bak/" + name)), crateEdit().mesh);
    const ToolRun restore = runTool({"-restoreMeshes", "bak"}, {}, dir.path().string());
    EXPECT_EQ(restore.exitCode, 0) << restore.output << restore.errors;
    EXPECT_EQ(readBytes(dir.file("mod/" + name)), crateEdit().mesh);
}

// A manifest line whose kept path leaves the backup folder ("../", or an
// absolute path) is no line of a manifest: nothing is read from there.
TEST(Restore, RefusesAKeptPathOutsideTheBackupFolder) {
    // One path climbs out at once, one is absolute, and one first enters a folder:
    // deep/../../x.staticMesh comes down to ../x.staticMesh.
    for (const std::string kept : {"../outside/linked.staticMesh", "/etc/hostname", "deep/../../x.staticMesh"}) {
        SCOPED_TRACE(kept);
        Tree tree;
        ASSERT_EQ(tree.run({"-applyMaterials", "--backup", "bak", "mod/a.staticMesh"}).exitCode, 0);
        std::string manifest = readText(tree.at("bak/morvMaterials-backup.tsv"));
        // The tabs in the search pin it to the second field, as the first ends in "a.staticMesh"
        // too but has a slash before it. The + 1 leaves the leading tab in place.
        manifest.replace(manifest.find("\ta.staticMesh\t") + 1, std::string("a.staticMesh").size(), kept);
        writeText(tree.at("bak/morvMaterials-backup.tsv"), manifest);
        // --force lifts the check for meshes changed since the apply, so the refusal here must
        // come from the line itself.
        const ToolRun run = tree.run({"-restoreMeshes", "--force", "bak"});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.errors.find("line 1 is not a line of a backup manifest"), std::string::npos) << run.errors;
        EXPECT_EQ(tree.bytes("mod/a.staticMesh"), crateEdit().editedMesh);
    }
}

// A restore command line with the status it must end with and a substring expected on standard
// error.
struct RestoreLineCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* detail;
};

class RestoreCommandLine : public ::testing::TestWithParam<RestoreLineCase> {};

TEST_P(RestoreCommandLine, EndsWithItsStatusAndChangesNothing) {
    const RestoreLineCase& c = GetParam();
    Tree tree;
    // Leaves the meshes with their edited bytes and a usable backup in bak, so a command line that
    // restored anything by mistake would show in the comparison below.
    ASSERT_EQ(tree.run({"-applyMaterials", "--backup", "bak", "mod"}).exitCode, 0);
    const ToolRun run = tree.run(c.args);
    EXPECT_EQ(run.exitCode, c.status) << run.output << run.errors;
    EXPECT_NE(run.errors.find(c.detail), std::string::npos) << run.errors;
    for (const std::string& mesh : tree.meshes) EXPECT_EQ(tree.bytes(mesh), crateEdit().editedMesh) << mesh;
    EXPECT_FALSE(fs::exists(tree.at("bak2")));
}

// Status 2 covers command lines and backup folders that are refused, and 1 a folder without a
// manifest. In the last case "--" ends the options, so the second "-n" is taken as a folder name
// and appears in the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreCommandLine,
    ::testing::Values(
        RestoreLineCase{"NoFolder", {"-restoreMeshes"}, 2, "usage: morvMaterials -restoreMeshes"},
        RestoreLineCase{"TwoFolders", {"-restoreMeshes", "bak", "mod"}, 2, "usage"},
        RestoreLineCase{"UnknownOption", {"-restoreMeshes", "--texts", "x", "bak"}, 2, "unknown option"},
        RestoreLineCase{"NoManifest", {"-restoreMeshes", "mod"}, 1, "no backup manifest"},
        RestoreLineCase{
            "BackupIntoItsOwnFolder", {"-restoreMeshes", "--backup", "bak", "bak"}, 2, "holds an earlier run's backup"},
        RestoreLineCase{"OptionsEnded", {"-restoreMeshes", "-n", "--", "-n"}, 1, "-n: no backup manifest"}),
    [](const ::testing::TestParamInfo<RestoreLineCase>& line) { return std::string(line.param.name); });

}  // namespace
}  // namespace morv::testing
