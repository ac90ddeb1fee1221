// --backup and -restoreMeshes over a nested folder, on every system (under
// Wine too): the old bytes kept at each mesh's path below the folder, one
// manifest line each in the order of the walk with the hashes of the bytes
// kept and written, and a restore that gives every mesh back, keeps one
// changed since, and restores it with --force. (Links, inodes and another
// file system: backup_posix_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "tests/support/crate_edit.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

std::string hashOf(const std::vector<std::uint8_t>& bytes) {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), bytes.size()));
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : canonical.digest) hex.append({digits[byte >> 4], digits[byte & 15]});
    return hex;
}

// A path as the walk makes it: the system's separator between its names.
std::string native(const std::string& path) { return fs::path(path).make_preferred().string(); }

TEST(BackupAndRestore, KeepsEveryMeshAndPutsItBack) {
    TempDir dir;
    const std::vector<std::string> meshes = {"mod/a.staticMesh", "mod/sub/b.staticMesh", "mod/sub/deeper/c.staticMesh"};
    fs::create_directories(dir.path() / "mod/sub/deeper");
    for (const std::string& mesh : meshes) {
        writeBytes(dir.file(mesh), crateEdit().mesh);
        writeBytes(dir.file(mesh + ".txt"), crateEdit().text);
    }
    const auto run = [&](const std::vector<std::string>& args) { return runTool(args, {}, dir.path().string()); };
    const ToolRun apply = run({"-applyMaterials", "-j", "1", "--backup", "bak", "mod"});
    ASSERT_EQ(apply.exitCode, 0) << apply.output << apply.errors;

    std::string manifest;
    const std::string sizes[] = {std::to_string(crateEdit().mesh.size()),
                                 std::to_string(crateEdit().editedMesh.size())};
    for (const std::string& mesh : meshes) {
        const std::string below = mesh.substr(4);
        EXPECT_EQ(readBytes(dir.file("bak/" + below)), crateEdit().mesh) << mesh;
        EXPECT_EQ(readBytes(dir.file(mesh)), crateEdit().editedMesh) << mesh;
        manifest += native(mesh) + "\t" + native(below) + "\t" + sizes[0] + "\t" + hashOf(crateEdit().mesh) + "\t" +
                    sizes[1] + "\t" + hashOf(crateEdit().editedMesh) + "\n";
    }
    EXPECT_EQ(readText(dir.file("bak/morvMaterials-backup.tsv")), manifest);

    std::vector<std::uint8_t> changed = crateEdit().editedMesh;
    changed.push_back(1);
    writeBytes(dir.file(meshes[1]), changed);
    const ToolRun restore = run({"-restoreMeshes", "-j", "1", "bak"});
    EXPECT_EQ(restore.exitCode, 1) << restore.output << restore.errors;
    EXPECT_EQ(restore.output, "[done] " + native(meshes[0]) + "\n[kept] " + native(meshes[1]) + "\n[done] " +
                                  native(meshes[2]) +
                                  "\nRestore summary: meshes restored 2, unchanged 0, kept 1, failed 0\n");
    EXPECT_EQ(readBytes(dir.file(meshes[0])), crateEdit().mesh);
    EXPECT_EQ(readBytes(dir.file(meshes[1])), changed);
    EXPECT_EQ(readBytes(dir.file(meshes[2])), crateEdit().mesh);

    const ToolRun forced = run({"-restoreMeshes", "-f", "bak"});
    EXPECT_EQ(forced.exitCode, 0) << forced.output << forced.errors;
    EXPECT_NE(forced.output.find("Restore summary: meshes restored 1, unchanged 2, kept 0, failed 0\n"),
              std::string::npos)
        << forced.output;
    for (const std::string& mesh : meshes) EXPECT_EQ(readBytes(dir.file(mesh)), crateEdit().mesh) << mesh;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

}  // namespace
}  // namespace morv::testing
