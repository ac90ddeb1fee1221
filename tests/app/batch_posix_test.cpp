// The batch commands under faults and interrupts: SIGINT, SIGTERM and
// SIGKILL in the middle of a batch (raised at a chosen step by the file-call
// seam's countdown), a sync of the file system or a rename that fails (the seam), a read-only mesh and an unreadable
// folder for a user without root's override (capsh), and progress only on a terminal (script). Every mesh stays all old
// or all new, and only a killed run may leave a temporary behind. POSIX signals and Linux tools: the Windows build
// leaves this suite out (the tree test of batch_test.cpp runs there).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/case_name.h"
#include "tests/support/crate_edit.h"
#include "tests/support/fault_tools.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/seam_run.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

// Runs the tool (after prefix) in directory with standard error going to
// errorFile; returns the exit status as a shell sees it and standard output.
ToolRun runWithErrors(const std::vector<std::string>& prefix, const std::vector<std::string>& args,
                      const std::string& directory, const std::string& errorFile) {
    std::vector<std::string> command = prefix;
    command.insert(command.end(), {"sh", "-c", "exec \"$0\" \"$@\" 2>" + shellQuoted(errorFile)});
    return runTool(args, command, directory);
}

// The batch's summary line.
std::string summaryLine(int done, int failed, int unchanged = 0) {
    return "Batch summary: meshes done " + std::to_string(done) + ", unchanged " + std::to_string(unchanged) +
           ", kept 0, without a text 0, failed " + std::to_string(failed) + "\n";
}

int countLines(const std::string& text, const std::string& start) {
    int count = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, start.size(), start) == 0) ++count;
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return count;
}

std::vector<std::string> temporariesIn(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".tmp") found.push_back(entry.path().string());
    return found;
}

// A mesh of about 100 KB: the crate with a large vertex block.
MeshDesc largeCrate() {
    MeshDesc desc = crateExample();
    desc.vertexCount = 8500;
    return desc;
}

// ---------------------------------------------------------------------------
// Interrupts during a large batch.

struct InterruptCase {
    const char* name;
    const char* command;  // -getMaterials, -applyMaterials or -restoreMeshes (of an apply with --backup)
    int signal;
};

// A tree of meshCount meshes of about 100 KB, each with its exported text
// edited beside it.
template <int count>
class MeshTree : public ::testing::Test {
protected:
    static constexpr int meshCount = count;

    void SetUp() override {
        const std::vector<std::uint8_t> mesh = buildMesh(largeCrate()).bytes;
        for (int i = 0; i < meshCount; ++i) {
            const fs::path folder = root / std::string("part").append(std::to_string(i * 6 / meshCount));
            fs::create_directories(folder);
            const std::string path =
                (folder / std::string("m").append(std::to_string(i)).append(".staticMesh")).string();
            writeBytes(path, mesh);
            meshes.push_back(path);
        }
        ASSERT_EQ(runTool({"-getMaterials", root.string()}).exitCode, 0);
        texts.resize(meshes.size());
        for (std::size_t i = 0; i < meshes.size(); ++i) {
            const std::string text = withFirstShaderEdited(readText(meshes[i] + ".txt"));
            writeText(meshes[i] + ".txt", text);
            texts[i] = text;
        }
        oldMesh = mesh;
        // What the single-file command makes of one of them.
        const std::string single = dir.file("single.staticMesh");
        writeBytes(single, mesh);
        writeText(single + ".txt", texts[0]);
        ASSERT_EQ(runTool({"-applyMaterial", single, single + ".txt"}).exitCode, 255);
        newMesh = readBytes(single);
        ASSERT_NE(newMesh, oldMesh);
    }

    TempDir dir;
    const fs::path root = dir.path() / "tree";
    std::vector<std::string> meshes;
    std::vector<std::string> texts;
    std::vector<std::uint8_t> oldMesh;
    std::vector<std::uint8_t> newMesh;
};

// The interrupt comes as the third new file is made, raised in the tool's
// own process by the file-call seam's countdown: the meshes in flight then
// are finished, and the rest are never started. The kill comes at the third
// rename of a new file into its place. A restore puts back the meshes an
// apply with --backup changed.
class BatchInterrupt : public MeshTree<24>, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(BatchInterrupt, LeavesEveryFileWholeAndTheSummarySoFar) {
    const InterruptCase& c = GetParam();
    const bool exporting = std::string(c.command) == "-getMaterials";
    const bool restoring = std::string(c.command) == "-restoreMeshes";
    if (exporting)
        for (const std::string& mesh : meshes) fs::remove(mesh + ".txt");
    const std::string backup = dir.file("bak");
    if (restoring) {
        ASSERT_EQ(runTool({"-applyMaterials", "--backup", backup, root.string()}).exitCode, 0);
    }
    // What a mesh is once the run is done with it.
    const std::vector<std::uint8_t>& done = restoring ? oldMesh : newMesh;

    platform::Countdown countdown;
    countdown.at = 3;
    const bool kill = c.signal == SIGKILL;
    countdown.calls =
        platform::callSet({kill ? platform::FileCall::renameInFolder : platform::FileCall::createInFolder});
    countdown.action = kill ? platform::FaultAction::Kill : platform::FaultAction::Interrupt;
    countdown.signal = c.signal;
    const ToolRun run = runThroughSeam({c.command, "-j", "2", restoring ? backup : root.string()}, countdown).run;
    EXPECT_EQ(run.exitCode, 128 + c.signal);

    // Every file all old or all new; count the new ones.
    int changed = 0;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        if (exporting) {
            if (!fs::exists(meshes[i] + ".txt")) continue;
            ++changed;
            // The exported text is the unedited one: drop what the edit added.
            std::string exported = texts[i];
            exported.erase(exported.find("edited_"), 7);
            EXPECT_EQ(readText(meshes[i] + ".txt"), exported) << meshes[i];
        } else {
            const std::vector<std::uint8_t> bytes = readBytes(meshes[i]);
            EXPECT_TRUE(bytes == oldMesh || bytes == newMesh) << meshes[i] << " is neither old nor new";
            changed += bytes == done ? 1 : 0;
        }
    }
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, meshCount) << "the batch was over before the interrupt";
    if (c.signal == SIGKILL) return;  // nothing runs after a kill: its temporaries may stay

    EXPECT_EQ(temporariesIn(root), std::vector<std::string>{});
    // The summary so far, true to what was done.
    EXPECT_EQ(countLines(run.output, "[done] "), changed);
    const std::string summary =
        "Batch interrupted: no further meshes were started\n" +
        (restoring ? "Restore summary: meshes restored " + std::to_string(changed) + ", unchanged 0, kept 0, failed 0\n"
                   : summaryLine(changed, 0));
    ASSERT_GE(run.output.size(), summary.size());
    EXPECT_EQ(run.output.substr(run.output.size() - summary.size()), summary);
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchInterrupt,
                         ::testing::Values(InterruptCase{"ExportInterrupt", "-getMaterials", SIGINT},
                                           InterruptCase{"ExportTerminate", "-getMaterials", SIGTERM},
                                           InterruptCase{"ExportKill", "-getMaterials", SIGKILL},
                                           InterruptCase{"ApplyInterrupt", "-applyMaterials", SIGINT},
                                           InterruptCase{"ApplyTerminate", "-applyMaterials", SIGTERM},
                                           InterruptCase{"ApplyKill", "-applyMaterials", SIGKILL},
                                           InterruptCase{"RestoreInterrupt", "-restoreMeshes", SIGINT},
                                           InterruptCase{"RestoreTerminate", "-restoreMeshes", SIGTERM},
                                           InterruptCase{"RestoreKill", "-restoreMeshes", SIGKILL}),
                         CaseName());

// Progress goes to standard error only when it is a terminal.
using BatchProgress = MeshTree<600>;

TEST_F(BatchProgress, ShowsProgressOnlyOnATerminal) {
    const std::string errors = dir.file("errors");
    const ToolRun plain = runWithErrors({}, {"-applyMaterials", "-j", "1", root.string()}, {}, errors);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(readText(errors), "");
    if (std::system("command -v script >/dev/null && command -v flock >/dev/null") != 0)
        GTEST_SKIP() << "script or flock is not installed (Debian packages bsdutils, util-linux)";
    for (const std::string& mesh : meshes) writeBytes(mesh, oldMesh);  // so that each is rewritten again
    // script gives the tool a terminal for both outputs. The last mesh's
    // lock, held by another process for 1.5 s, keeps the run going well past
    // the redraw interval (it waits for the lock, then rewrites the mesh).
    const std::string command = "flock " + shellQuoted(meshes.back()) + " sleep 1.5 & sleep 0.3; " +
                                shellQuoted(toolPath()) + " -applyMaterials -j 1 " + shellQuoted(root.string()) +
                                " 2>&1; status=$?; wait; exit $status";
    const std::string log = dir.file("terminal");
    ASSERT_EQ(std::system(("script -qec " + shellQuoted(command) + " " + shellQuoted(log) + " >/dev/null").c_str()), 0);
    const std::string shown = readText(log);
    EXPECT_NE(shown.find(" / " + std::to_string(meshCount) + " meshes, 0 failed"), std::string::npos);
    std::string summary = summaryLine(meshCount, 0);
    summary.pop_back();
    EXPECT_NE(shown.find(summary), std::string::npos);
}

// ---------------------------------------------------------------------------
// A low limit of open files (prlimit --nofile): a mesh on its way to being
// published holds files open, so the batch must keep as many on their way as
// the limit allows, raising a low soft limit to the hard one first.

struct FileLimitCase {
    const char* name;
    const char* nofile;  // soft:hard
};

// 50 small meshes: the workers hand them in faster than a group is
// published, so nearly all wait on their way at once, and a batch that kept
// more on their way than the hard limit of 128 allows runs out of files (it
// does from about 40 meshes). A soft limit of 24 is too low for 8 workers:
// only a batch that raised it to the hard one gets through.
class BatchFileLimit : public ::testing::Test {
protected:
    static constexpr int meshCount = 50;

    void SetUp() override {
        oldMesh = buildMesh(crateExample()).bytes;
        fs::create_directories(root);
        for (int i = 0; i < meshCount; ++i)
            meshes.push_back((root / std::string("m").append(std::to_string(i)).append(".staticMesh")).string());
        for (const std::string& mesh : meshes) writeBytes(mesh, oldMesh);
        ASSERT_EQ(runTool({"-getMaterials", root.string()}).exitCode, 0);
        for (const std::string& mesh : meshes) editFirstShader(mesh + ".txt");
        // What the single-file command makes of one of them.
        const std::string single = dir.file("single.staticMesh");
        writeBytes(single, oldMesh);
        ASSERT_EQ(runTool({"-applyMaterial", single, meshes[0] + ".txt"}).exitCode, 255);
        newMesh = readBytes(single);
        ASSERT_NE(newMesh, oldMesh);
    }

    TempDir dir;
    const fs::path root = dir.path() / "tree";
    std::vector<std::string> meshes;
    std::vector<std::uint8_t> oldMesh;
    std::vector<std::uint8_t> newMesh;
};

TEST_F(BatchFileLimit, EveryMeshIsDoneWithinALowLimitOfOpenFiles) {
    MORV_SKIP_UNLESS(FaultTool::Prlimit);
    const std::vector<FileLimitCase> cases = {{"HardLimit", "--nofile=128"}, {"SoftLimitRaised", "--nofile=24:4096"}};
    for (const FileLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < meshes.size(); ++i) writeBytes(meshes[i], oldMesh);
        const std::string errors = dir.file("errors");
        const ToolRun run =
            runWithErrors({"prlimit", c.nofile}, {"-applyMaterials", "-j", "8", root.string()}, {}, errors);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(readText(errors), "");
        EXPECT_EQ(countLines(run.output, "[done] "), meshCount);
        for (const std::string& mesh : meshes) EXPECT_EQ(readBytes(mesh), newMesh) << mesh;
        EXPECT_EQ(temporariesIn(root), std::vector<std::string>{});
    }
}

// With --backup each mesh on its way also holds the folder its old bytes
// are kept in: the same low limits still see every mesh done and kept.
TEST_F(BatchFileLimit, EveryMeshIsDoneAndKeptWithABackupWithinALowLimitOfOpenFiles) {
    MORV_SKIP_UNLESS(FaultTool::Prlimit);
    const std::vector<FileLimitCase> cases = {{"HardLimit", "--nofile=128"}, {"SoftLimitRaised", "--nofile=24:4096"}};
    for (const FileLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < meshes.size(); ++i) writeBytes(meshes[i], oldMesh);
        const std::string errors = dir.file("errors");
        const std::string backup = dir.file(std::string("backup-") + c.name);
        const ToolRun run = runWithErrors(
            {"prlimit", c.nofile}, {"-applyMaterials", "-j", "8", "--backup", backup, root.string()}, {}, errors);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(readText(errors), "");
        EXPECT_EQ(countLines(run.output, "[done] "), meshCount);
        for (const std::string& mesh : meshes) {
            EXPECT_EQ(readBytes(mesh), newMesh) << mesh;
            EXPECT_EQ(readBytes(backup + "/" + fs::path(mesh).filename().string()), oldMesh) << mesh;
        }
        EXPECT_EQ(countLines(readText(backup + "/morvMaterials-backup.tsv"), root.string()), meshCount);
    }
}

// ---------------------------------------------------------------------------
// Faults of the file system, through the file-call seam.

struct FaultCase {
    const char* name;
    platform::FileCall call;     // the call that fails
    std::size_t at;              // the first of them that fails, counted from 1
    std::size_t times;           // and how many after it
    std::vector<bool> replaced;  // per mesh a.staticMesh, b.staticMesh, c.staticMesh
};

class BatchSyncFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BatchSyncFault, FailsOnlyTheMeshesItHits) {
    TempDir dir;
    const std::vector<std::uint8_t> old = buildMesh(crateExample()).bytes;
    const std::vector<std::string> names = {"a.staticMesh", "b.staticMesh", "c.staticMesh"};
    for (const std::string& name : names) writeBytes(dir.file(name), old);
    ASSERT_EQ(runTool({"-getMaterials", "."}, {}, dir.path().string()).exitCode, 0);
    for (const std::string& name : names) editFirstShader(dir.file(name + ".txt"));
    platform::Countdown countdown;
    countdown.at = GetParam().at;
    countdown.times = GetParam().times;
    countdown.calls = platform::callSet({GetParam().call});
    const SeamRun seamRun = runThroughSeam({"-applyMaterials", "-j", "1", "."}, countdown, dir.path().string());
    const ToolRun& run = seamRun.run;
    EXPECT_EQ(seamRun.failed, GetParam().call) << "the fault never came";
    std::string expected;
    int failed = 0;
    std::string failedList;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string path = "./" + names[i];
        if (GetParam().replaced[i]) {
            expected += "[done] " + path + "\n";
            EXPECT_NE(readBytes(dir.file(names[i])), old) << names[i];
        } else {
            expected +=
                "[failed] " + path + "\nERROR! Unable to write data to file\nERROR! Unable to update mesh file!\n";
            EXPECT_EQ(readBytes(dir.file(names[i])), old) << names[i];
            ++failed;
            failedList += "Failed mesh: " + path + "\n";
        }
    }
    expected += summaryLine(3 - failed, failed) + failedList;
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.exitCode, failed == 0 ? 0 : 1);
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BatchSyncFault,
    ::testing::Values(
        FaultCase{"SyncOfTheGroups", platform::FileCall::syncFilesTogether, 1, 1000, {false, false, false}},
        FaultCase{"RenameOfTheSecond", platform::FileCall::renameInFolder, 2, 1, {true, false, true}}),
    CaseName());

// ---------------------------------------------------------------------------
// A user without root's override: a read-only mesh and an unreadable folder.

TEST(BatchAccess, SkipsAReadOnlyMeshAndAnUnreadableFolderAndDoesTheRest) {
    MORV_SKIP_UNLESS(FaultTool::PermissionsBind);
    TempDir dir;
    const std::vector<std::uint8_t> old = buildMesh(crateExample()).bytes;
    writeBytes(dir.file("good.staticMesh"), old);
    writeBytes(dir.file("readonly.staticMesh"), old);
    fs::create_directory(dir.path() / "locked");
    writeBytes((dir.path() / "locked" / "inner.staticMesh").string(), old);
    ASSERT_EQ(runTool({"-getMaterials", "."}, {}, dir.path().string()).exitCode, 0);
    for (const char* name : {"good.staticMesh.txt", "readonly.staticMesh.txt"}) editFirstShader(dir.file(name));
    fs::permissions(dir.file("readonly.staticMesh"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path() / "locked", fs::perms::none);

    const std::string errors = dir.file("errors");
    const ToolRun run =
        runWithErrors(withoutPermissionOverride(), {"-applyMaterials", "-j", "1", "."}, dir.path().string(), errors);
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output,
              "[done] ./good.staticMesh\n"
              "[failed] ./readonly.staticMesh\n"
              "ERROR! Could not create file!: ./readonly.staticMesh\n  Make sure this file is not read-only!\n\n"
              "ERROR! Unable to update mesh file!\n" +
                  summaryLine(1, 1) +
                  "Failed mesh: ./readonly.staticMesh\n"
                  "Not read: ./locked\n");
    // The walk reports the folder at once, the mesh's detail comes with its block: in either order.
    const std::string details = readText(errors);
    const std::string folderLine = "morvMaterials: ./locked: cannot be read, skipped: Permission denied\n";
    const std::string meshLine = "morvMaterials: ./readonly.staticMesh: may not be written: Permission denied\n";
    EXPECT_TRUE(details == folderLine + meshLine || details == meshLine + folderLine) << details;
    EXPECT_EQ(readBytes(dir.file("readonly.staticMesh")), old);
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
}

// A mod folder the user may not write to: its texts live in a folder of
// their own, an export writes nothing beside the meshes, and an apply that
// changes nothing needs no write either; one that would change a mesh fails
// it as the single-file command does.
TEST(BatchAccess, KeepsTextsApartFromAReadOnlyModFolder) {
    MORV_SKIP_UNLESS(FaultTool::PermissionsBind);
    TempDir dir;
    const fs::path mod = dir.path() / "mod";
    fs::create_directories(mod / "sub");
    writeBytes((mod / "a.staticMesh").string(), buildMesh(crateExample()).bytes);
    writeBytes((mod / "sub" / "b.staticMesh").string(), buildMesh(crateExample()).bytes);
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(mod / "sub", readOnly);
    fs::permissions(mod, readOnly);
    const std::vector<std::string> asUser = withoutPermissionOverride();
    const std::string errors = dir.file("errors");

    const ToolRun exported =
        runWithErrors(asUser, {"-getMaterials", "-j", "1", "--texts", "texts", "mod"}, dir.path().string(), errors);
    EXPECT_EQ(exported.exitCode, 0) << readText(errors);
    EXPECT_EQ(exported.output, "[done] mod/a.staticMesh\n[done] mod/sub/b.staticMesh\n" + summaryLine(2, 0));
    EXPECT_TRUE(fs::exists(dir.path() / "texts" / "sub" / "b.staticMesh.txt"));

    const ToolRun same =
        runWithErrors(asUser, {"-applyMaterials", "-j", "1", "--texts", "texts", "mod"}, dir.path().string(), errors);
    EXPECT_EQ(same.exitCode, 0) << readText(errors);
    EXPECT_EQ(same.output, "[unchanged] mod/a.staticMesh\n[unchanged] mod/sub/b.staticMesh\n" + summaryLine(0, 0, 2));

    const std::string text = (dir.path() / "texts" / "sub" / "b.staticMesh.txt").string();
    editFirstShader(text);
    const ToolRun changed =
        runWithErrors(asUser, {"-applyMaterials", "-j", "1", "--texts", "texts", "mod"}, dir.path().string(), errors);
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_EQ(changed.output.rfind(
                  "[unchanged] mod/a.staticMesh\n[failed] mod/sub/b.staticMesh\nERROR! Could not create file!", 0),
              0u)
        << changed.output;
    fs::permissions(mod, fs::perms::owner_all);
    fs::permissions(mod / "sub", fs::perms::owner_all);
    std::vector<std::string> beside;
    for (const auto& entry : fs::recursive_directory_iterator(mod)) beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"a.staticMesh", "b.staticMesh", "sub"}));
}

// ---------------------------------------------------------------------------
// Memory that runs out just after a file of the run is made (the seam makes
// the call, then throws std::bad_alloc, as an allocation right after it
// would): whichever file it was (a mesh's new bytes, the copy of a
// hard-linked mesh's old bytes, a backup's copy), at one thread or several,
// no temporary stays and no stray copy is kept, every mesh is old or new,
// and the run ends with a status, not a signal.

struct OutOfMemoryCase {
    const char* name;
    std::vector<std::string> args;  // run in the case's folder, over "mod"
    bool backedUpFirst = false;     // an apply with --backup backup runs before
};

class BatchOutOfMemory : public ::testing::TestWithParam<OutOfMemoryCase> {};

TEST_P(BatchOutOfMemory, LeavesNoTemporaryWhereverItRunsOut) {
    TempDir dir;
    const std::vector<std::uint8_t> oldMesh = buildMesh(crateExample()).bytes;
    const std::vector<std::string> meshes = {"mod/a.staticMesh", "mod/b.staticMesh", "mod/c.staticMesh"};
    fs::create_directories(dir.path() / "mod");
    fs::create_directories(dir.path() / "elsewhere");
    for (const std::string& mesh : meshes) writeBytes(dir.file(mesh), oldMesh);
    ASSERT_EQ(runTool({"-getMaterials", "mod"}, {}, dir.path().string()).exitCode, 0);
    for (const std::string& mesh : meshes) editFirstShader(dir.file(mesh + ".txt"));
    ASSERT_EQ(runTool({"-applyMaterial", "mod/a.staticMesh", "mod/a.staticMesh.txt"}, {}, dir.path().string()).exitCode,
              255);
    const std::vector<std::uint8_t> newMesh = readBytes(dir.file("mod/a.staticMesh"));
    const auto reset = [&] {
        fs::remove_all(dir.path() / "backup");
        fs::remove(dir.path() / "elsewhere/b.staticMesh");
        for (const std::string& mesh : meshes) writeBytes(dir.file(mesh), oldMesh);
        // b is rewritten in place, through a copy of its old bytes.
        fs::create_hard_link(dir.path() / "mod/b.staticMesh", dir.path() / "elsewhere/b.staticMesh");
        if (GetParam().backedUpFirst) {
            ASSERT_EQ(runTool({"-applyMaterials", "--backup", "backup", "mod"}, {}, dir.path().string()).exitCode, 0);
        }
    };
    ASSERT_NO_FATAL_FAILURE(reset());
    const platform::FileCallSet creations = platform::callSet({platform::FileCall::createInFolder});
    const std::size_t made = callsOfRun(GetParam().args, creations, dir.path().string()).size();
    ASSERT_GT(made, 0u) << "no file made";
    for (std::size_t k = 1; k <= made; ++k) {
        SCOPED_TRACE("memory runs out after file " + std::to_string(k) + " of " + std::to_string(made));
        ASSERT_NO_FATAL_FAILURE(reset());
        platform::Countdown countdown;
        countdown.at = k;
        countdown.calls = creations;
        countdown.action = platform::FaultAction::OutOfMemory;
        const ToolRun run = runThroughSeam(GetParam().args, countdown, dir.path().string()).run;
        EXPECT_TRUE(run.exitCode < 128 || run.exitCode == 254) << "ended by a signal\n" << run.output << run.errors;
        EXPECT_NE(run.output.find("ERROR! Out of memory!"), std::string::npos) << run.output;
        EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
        for (const std::string& mesh : meshes) {
            const std::vector<std::uint8_t> bytes = readBytes(dir.file(mesh));
            EXPECT_TRUE(bytes == oldMesh || bytes == newMesh) << mesh << " is neither old nor new";
        }
        EXPECT_TRUE(readBytes(dir.file("elsewhere/b.staticMesh")) == readBytes(dir.file("mod/b.staticMesh")))
            << "the hard link keeps one file";
        // A backup folder holds its manifest and the copies it names, nothing more.
        if (fs::exists(dir.path() / "backup")) {
            const std::string manifest = readText(dir.file("backup/morvMaterials-backup.tsv"));
            for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "backup")) {
                if (!entry.is_regular_file() || entry.path().filename() == "morvMaterials-backup.tsv") continue;
                EXPECT_NE(manifest.find(entry.path().filename().string()), std::string::npos)
                    << entry.path() << " kept without its manifest line";
            }
        }
        if (HasFailure()) break;  // one broken step tells enough
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, BatchOutOfMemory,
    ::testing::Values(OutOfMemoryCase{"OneMesh", {"-applyMaterial", "mod/b.staticMesh", "mod/b.staticMesh.txt"}},
                      OutOfMemoryCase{"OneThread", {"-applyMaterials", "-j", "1", "mod"}},
                      OutOfMemoryCase{"EightThreads", {"-applyMaterials", "-j", "8", "mod"}},
                      OutOfMemoryCase{"WithABackup", {"-applyMaterials", "-j", "4", "--backup", "backup", "mod"}},
                      OutOfMemoryCase{"Restore", {"-restoreMeshes", "-j", "4", "backup"}, true}),
    CaseName());

}  // namespace
}  // namespace morv::testing
