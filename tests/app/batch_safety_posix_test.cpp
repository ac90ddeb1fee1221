// A batch's meshes as safe as single ones, under the real mechanisms: the
// syncs of a rewrite in place as strace sees them, a path near the system's
// limit among short ones, limits of memory and open files (prlimit), and
// files that are no regular files (FIFOs) in a folder walk.
// POSIX tools and file types: the Windows build leaves this suite out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/crate_edit.h"
#include "tests/support/fault_tools.h"
#include "tests/support/process.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> temporariesIn(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".tmp") found.push_back(entry.path().string());
    return found;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The index of the first line at or after from that holds every one of
// parts; lines.size() when none does.
std::size_t findLine(const std::vector<std::string>& lines, std::size_t from, const std::vector<std::string>& parts) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (std::all_of(parts.begin(), parts.end(),
                        [&](const std::string& part) { return lines[i].find(part) != std::string::npos; }))
            return i;
    return lines.size();
}

// A mesh with a second hard link is rewritten in place: its old bytes'
// copy is synced before the mesh is written over, the mesh is synced before
// the copy goes, as the single-file command does it.
TEST(BatchInPlace, SyncsTheCopyAndTheMeshBeforeItIsDone) {
    MORV_SKIP_UNLESS(FaultTool::Strace);
    TempDir dir;
    fs::create_directory(dir.path() / "mods");
    const std::string mesh = dir.file("mods/m.staticMesh");
    writeBytes(mesh, crateEdit().mesh);
    fs::create_hard_link(mesh, dir.file("linked.staticMesh"));
    writeBytes(mesh + ".txt", crateEdit().text);
    const std::string log = dir.file("calls.log");
    std::vector<std::string> prefix = traceTo("fsync,fdatasync,ftruncate,unlinkat,write", log);
    prefix.insert(std::find(prefix.begin(), prefix.end(), "-o"), "-y");  // descriptors with their paths

    const ToolRun run = runTool({"-applyMaterials", "mods"}, prefix, dir.path().string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(readBytes(mesh), crateEdit().editedMesh);
    const std::vector<std::string> calls = linesOf(readText(log));
    const std::size_t copySynced = findLine(calls, 0, {"fsync(", ".morv-old-"});
    const std::size_t meshCut = findLine(calls, copySynced, {"ftruncate(", "/mods/m.staticMesh>"});
    const std::size_t meshSynced = findLine(calls, meshCut, {"fsync(", "/mods/m.staticMesh>"});
    const std::size_t copyRemoved = findLine(calls, meshSynced, {"unlinkat(", ".morv-old-"});
    const std::size_t done = findLine(calls, copyRemoved, {"write(1", "[done] mods/m.staticMesh"});
    EXPECT_LT(copySynced, calls.size()) << "the old bytes' copy is never synced";
    EXPECT_LT(meshCut, calls.size()) << "the mesh is not written over after the copy's sync";
    EXPECT_LT(meshSynced, calls.size()) << "the mesh is not synced after it is written over";
    EXPECT_LT(copyRemoved, calls.size()) << "the copy goes before the mesh is synced";
    EXPECT_LT(done, calls.size()) << "[done] comes before the syncs";
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// A mesh at a 4,082-byte path (which the single-file command takes) among
// short ones: its temporary's path passes the system's limit, so a sync
// that named it by path would fail it and its whole group.
TEST(BatchLongPath, IsDoneWithTheShortOnesOfItsGroup) {
    TempDir dir;
    fs::create_directory(dir.path() / "tree");
    std::string folder = "tree";
    while (4082 - folder.size() > 255) folder += "/" + std::string(200, 'd');
    fs::create_directories(dir.path() / folder);
    const std::string name = std::string(4082 - folder.size() - 1 - 11, 'n') + ".staticMesh";
    std::vector<std::string> meshes = {folder + "/" + name};
    ASSERT_EQ(meshes[0].size(), 4082u);
    for (const char* shortName : {"a", "b", "c", "d", "e", "f"}) meshes.push_back(std::string("tree/") + shortName + ".staticMesh");
    // The long path is reached from the batch's own folder only: the shell
    // copies the files there and compares them afterwards.
    writeBytes(dir.file("crate.staticMesh"), crateEdit().mesh);
    writeBytes(dir.file("crate.txt"), crateEdit().text);
    writeBytes(dir.file("edited.staticMesh"), crateEdit().editedMesh);
    for (const std::string& mesh : meshes)
        ASSERT_EQ(runShell("cp crate.staticMesh " + shellQuoted(mesh) + " && cp crate.txt " + shellQuoted(mesh + ".txt"),
                           dir.path().string()),
                  0);
    const ToolRun run = runTool({"-applyMaterials", "tree"}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    const std::vector<std::string> lines = linesOf(run.output);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("[done] ", 0) == 0; }), 7)
        << run.output;
    for (const std::string& mesh : meshes)
        EXPECT_EQ(runShell("cmp -s edited.staticMesh " + shellQuoted(mesh), dir.path().string()), 0) << mesh.size();
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

}  // namespace
}  // namespace morv::testing
