// A batch's meshes as safe as single ones, under the real mechanisms: the
// syncs of a rewrite in place as strace sees them, a path near the system's
// limit among short ones, limits of memory and open files (prlimit), and
// files that are no regular files (FIFOs) in a folder walk.
// POSIX tools and file types: the Windows build leaves this suite out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/crate_edit.h"
#include "tests/support/fault_tools.h"
#include "tests/support/process.h"
#include "tests/support/sanitized.h"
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

// A batch tells a mesh done only once its rename is durable: a sync that
// covers it (of its file system, or of its folder) starts after the rename
// has returned and ends before the line that tells it. (A sync that runs
// while renames are still going on may miss them.) Enough meshes that the
// report goes out in several writes while the batch still runs, and that
// renames run beside syncs.
TEST(BatchDurability, TellsAMeshDoneOnlyAfterASyncThatStartsAfterItsRename) {
    MORV_SKIP_UNLESS(FaultTool::Strace);
    TempDir dir;
    fs::create_directory(dir.path() / "mods");
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i) {
        names.push_back(std::string("m").append(std::to_string(i)).append(".staticMesh"));
        writeBytes(dir.file("mods/" + names.back()), crateEdit().mesh);
        writeBytes(dir.file("mods/" + names.back() + ".txt"), crateEdit().text);
    }
    const std::string log = dir.file("calls.log");
    std::vector<std::string> prefix = traceTo("rename,renameat,renameat2,syncfs,fsync,write", log);
    const auto at = std::find(prefix.begin(), prefix.end(), "-o");
    prefix.insert(at, {"--seccomp-bpf", "-s", "1000000"});  // only these calls stop; whole writes

    const ToolRun run = runTool({"-applyMaterials", "-j", "4", "mods"}, prefix, dir.path().string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> calls = linesOf(readText(log));
    // Where the call begun on line i returns: the line that resumes it on
    // the same thread, when another thread's call came between.
    const auto returnOf = [&calls](std::size_t i) {
        if (calls[i].find("<unfinished ...>") == std::string::npos) return i;
        const std::string thread = calls[i].substr(0, calls[i].find(' ') + 1);
        for (std::size_t j = i + 1; j < calls.size(); ++j)
            if (calls[j].rfind(thread, 0) == 0 && calls[j].find("resumed>") != std::string::npos) return j;
        return calls.size();
    };
    // The syncs that succeeded, as the lines where each begins and returns.
    std::vector<std::pair<std::size_t, std::size_t>> syncs;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const bool begins =
            calls[i].find("syncfs(") != std::string::npos || calls[i].find("fsync(") != std::string::npos;
        if (!begins || calls[i].find("resumed>") != std::string::npos) continue;
        const std::size_t end = returnOf(i);
        if (end < calls.size() && calls[end].find("= 0") != std::string::npos) syncs.emplace_back(i, end);
    }
    std::size_t toldBeforeTheEnd = 0;  // in a write that is not the last
    const std::size_t lastWrite = [&] {
        std::size_t last = calls.size();
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].find("write(1,") != std::string::npos) last = i;
        return last;
    }();
    for (const std::string& name : names) {
        EXPECT_EQ(readBytes(dir.file("mods/" + name)), crateEdit().editedMesh) << name;
        const std::string quoted = std::string(1, '"').append(name).append(1, '"');
        const std::string line = std::string("[done] mods/").append(name).append("\\n");
        const std::size_t renameBegins = findLine(calls, 0, {"rename", quoted});
        ASSERT_LT(renameBegins, calls.size()) << name << " has no rename";
        const std::size_t renamed = returnOf(renameBegins);
        ASSERT_LT(renamed, calls.size()) << name << ": its rename never returns";
        const std::size_t told = findLine(calls, 0, {"write(1,", line});
        if (told == calls.size()) continue;  // its line was cut between two writes
        EXPECT_LT(renamed, told) << name;
        EXPECT_TRUE(std::any_of(syncs.begin(), syncs.end(),
                                [&](const auto& sync) { return sync.first > renamed && sync.second < told; }))
            << name << " is told done before a sync that starts after its rename";
        if (told != lastWrite) ++toldBeforeTheEnd;
    }
    EXPECT_GT(toldBeforeTheEnd, 0u) << "every mesh was told at the end: the order shows nothing";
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
    for (const char* shortName : {"a", "b", "c", "d", "e", "f"})
        meshes.push_back(std::string("tree/") + shortName + ".staticMesh");
    // The long path is reached from the batch's own folder only: the shell
    // copies the files there and compares them afterwards.
    writeBytes(dir.file("crate.staticMesh"), crateEdit().mesh);
    writeBytes(dir.file("crate.txt"), crateEdit().text);
    writeBytes(dir.file("edited.staticMesh"), crateEdit().editedMesh);
    for (const std::string& mesh : meshes)
        ASSERT_EQ(
            runShell("cp crate.staticMesh " + shellQuoted(mesh) + " && cp crate.txt " + shellQuoted(mesh + ".txt"),
                     dir.path().string()),
            0);
    const ToolRun run = runTool({"-applyMaterials", "tree"}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    const std::vector<std::string> lines = linesOf(run.output);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("[done] ", 0) == 0; }),
              7)
        << run.output;
    for (const std::string& mesh : meshes)
        EXPECT_EQ(runShell("cmp -s edited.staticMesh " + shellQuoted(mesh), dir.path().string()), 0) << mesh.size();
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// ---------------------------------------------------------------------------
// Limits of memory and of open files (prlimit). Wherever a limit bites, the
// batch goes on: a thread that cannot start means fewer threads, memory that
// runs out fails the mesh it ran out in, and a file that cannot be opened
// fails its mesh with the system's reason. Never an abort, every mesh all
// old or all new, every mesh told once, the summary printed, no temporary.

class BatchUnderLimits : public ::testing::Test {
protected:
    static constexpr int meshCount = 12;

    void SetUp() override {
        MORV_SKIP_UNLESS(FaultTool::Prlimit);
        fs::create_directory(dir.path() / "d");
        for (int i = 0; i < meshCount; ++i) meshes.push_back("d/m" + std::to_string(i) + ".staticMesh");
        reset();
    }
    void reset() {
        for (const std::string& mesh : meshes) {
            writeBytes(dir.file(mesh), crateEdit().mesh);
            writeBytes(dir.file(mesh + ".txt"), crateEdit().text);
        }
    }
    // Checks what a run under a limit must keep, whatever the limit let it
    // do; reasons lists the lines a failed mesh may give as its reason.
    // Returns the number of meshes done.
    int checkRun(const ToolRun& run, const std::vector<std::string>& reasons, bool exported) {
        EXPECT_LT(run.exitCode, 128) << "ended by a signal\n" << run.output << run.errors;
        const std::vector<std::string> lines = linesOf(run.output);
        int done = 0;
        int failed = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind("[done] ", 0) == 0) ++done;
            if (lines[i].rfind("[failed] ", 0) != 0) continue;
            ++failed;
            const std::string block = run.output.substr(run.output.find(lines[i]));
            const std::string mesh = lines[i].substr(9);
            const std::vector<std::string> details = linesOf(run.errors);
            EXPECT_TRUE(std::any_of(
                reasons.begin(), reasons.end(),
                [&](const std::string& reason) {
                    if (block.find(reason) < block.find("\n[", 1)) return true;
                    return std::any_of(details.begin(), details.end(), [&](const std::string& line) {
                        return line.rfind("morvMaterials: " + mesh, 0) == 0 && line.find(reason) != std::string::npos;
                    });
                }))
                << lines[i] << "\n"
                << run.output << run.errors;
        }
        const bool startedNone = run.errors.find("cannot start a thread") != std::string::npos;
        if (!startedNone) {
            EXPECT_EQ(done + failed, meshCount) << run.output;
            EXPECT_NE(run.output.find("Batch summary: meshes done " + std::to_string(done)), std::string::npos)
                << run.output;
        }
        for (const std::string& mesh : meshes) {
            const bool meshDone = run.output.find("[done] " + mesh + "\n") != std::string::npos;
            if (exported) {
                EXPECT_EQ(readBytes(dir.file(mesh)), crateEdit().mesh) << mesh;
            } else {
                EXPECT_EQ(readBytes(dir.file(mesh)), meshDone ? crateEdit().editedMesh : crateEdit().mesh) << mesh;
            }
        }
        EXPECT_TRUE(temporariesIn(dir.path()).empty());
        return done;
    }

    TempDir dir;
    std::vector<std::string> meshes;
};

// More threads than the address space has room for stacks: fewer start, and
// every mesh is done.
TEST_F(BatchUnderLimits, ThreadsThatCannotStartLeaveFewerThreads) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer build reserves more address space than the limit";
    for (const char* command : {"-getMaterials", "-applyMaterials"}) {
        SCOPED_TRACE(command);
        reset();
        if (std::string(command) == "-getMaterials")
            for (const std::string& mesh : meshes) fs::remove(dir.file(mesh + ".txt"));
        const ToolRun run =
            runTool({command, "-j", "64", "d"}, {"prlimit", "--as=" + std::to_string(100 << 20)}, dir.path().string());
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_EQ(checkRun(run, {}, std::string(command) == "-getMaterials"), meshCount);
    }
}

// From a limit the tool barely starts under to one it works under: at each,
// memory runs out somewhere else, and the batch still ends in order.
TEST_F(BatchUnderLimits, MemoryThatRunsOutFailsOnlyItsMesh) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer build reserves more address space than the limits";
    int fullyDone = 0;
    for (int mib = 8; mib <= 64; mib += 4) {
        SCOPED_TRACE("--as " + std::to_string(mib) + " MiB");
        reset();
        const ToolRun run = runTool({"-applyMaterials", "-j", "4", "d"},
                                    {"prlimit", "--as=" + std::to_string(mib << 20)}, dir.path().string());
        if (run.exitCode == 127) continue;  // the program itself could not be loaded under this limit
        const int done = checkRun(run, {"ERROR! Out of memory!", "memory ran out"}, false);
        if (done == meshCount) ++fullyDone;
    }
    EXPECT_GT(fullyDone, 0) << "no limit up to 64 MiB let every mesh be done";
}

// So few open files that a mesh's files do not all fit: the batch is
// refused at its start, every mesh as it was; a limit with room for one
// mesh does them all.
TEST_F(BatchUnderLimits, TooFewOpenFilesRefuseTheBatchAtItsStart) {
    for (const int limit : {8, 10, 20}) {
        SCOPED_TRACE("--nofile " + std::to_string(limit));
        reset();
        const std::string nofile = "--nofile=" + std::to_string(limit) + ":" + std::to_string(limit);
        const ToolRun run = runTool({"-applyMaterials", "-j", "1", "d"}, {"prlimit", nofile}, dir.path().string());
        if (limit == 20) {
            EXPECT_EQ(checkRun(run, {"Too many open files"}, false), meshCount);
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.errors.find("the limit of open files (" + std::to_string(limit) + ") is below"),
                  std::string::npos)
            << run.errors;
        for (const std::string& mesh : meshes) EXPECT_EQ(readBytes(dir.file(mesh)), crateEdit().mesh) << mesh;
    }
}

// ---------------------------------------------------------------------------
// FIFOs, a socket and a link to a FIFO with mesh names in a folder, and a
// FIFO where a mesh's text should be. None is opened (an open of a FIFO
// waits for a writer for good): each is told on standard error, the rest of
// the batch is done, and a signal ends the batch as it ends any other.

class BatchSpecialFiles : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        fs::create_directory(dir.path() / "d");
        writeBytes(dir.file("d/good.staticMesh"), crateEdit().mesh);
        writeBytes(dir.file("d/good.staticMesh.txt"), crateEdit().text);
        writeBytes(dir.file("d/x.staticMesh"), crateEdit().mesh);
        ASSERT_EQ(mkfifo(dir.file("d/f.staticMesh").c_str(), 0600), 0);
        ASSERT_EQ(mkfifo(dir.file("d/x.staticMesh.txt").c_str(), 0600), 0);
        fs::create_symlink("f.staticMesh", dir.path() / "d" / "l.staticMesh");
        const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(sock, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socketPath = dir.file("d/s.staticMesh");
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, socketPath.c_str());
        ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(sock);
    }
    TempDir dir;
};

TEST_P(BatchSpecialFiles, AreToldAndPassedOverWithoutWaiting) {
    const std::string command = GetParam();
    if (command == "-getMaterials") fs::remove(dir.file("d/good.staticMesh.txt"));
    // Should an open wait after all, the run is killed rather than the suite hung.
    const ToolRun run = runTool({command, "d"}, {"timeout", "-s", "KILL", "60"}, dir.path().string());
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    for (const char* special : {"d/f.staticMesh", "d/l.staticMesh", "d/s.staticMesh"}) {
        EXPECT_NE(run.errors.find(std::string("morvMaterials: ") + special + ": is not a regular file"),
                  std::string::npos)
            << special << "\n"
            << run.errors;
        EXPECT_NE(run.output.find(std::string("Not read: ") + special + "\n"), std::string::npos) << run.output;
    }
    EXPECT_NE(run.output.find("[failed] d/x.staticMesh\n"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("morvMaterials: d/x.staticMesh: its text d/x.staticMesh.txt is not a regular file"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.output.find("[done] d/good.staticMesh\n"), std::string::npos) << run.output;
    EXPECT_EQ(readBytes(dir.file("d/x.staticMesh")), crateEdit().mesh);
    EXPECT_TRUE(fs::is_fifo(dir.path() / "d" / "x.staticMesh.txt"));
    EXPECT_TRUE(fs::is_fifo(dir.path() / "d" / "f.staticMesh"));
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// Among many meshes: SIGTERM ends the batch, whichever files it has reached.
TEST_P(BatchSpecialFiles, EndOnSigterm) {
    const std::string command = GetParam();
    for (int i = 0; i < 300; ++i) {
        const std::string mesh = dir.file("d/m" + std::to_string(i) + ".staticMesh");
        writeBytes(mesh, crateEdit().mesh);
        writeBytes(mesh + ".txt", crateEdit().text);
        if (i % 50 == 0) {
            ASSERT_EQ(mkfifo(dir.file("d/n" + std::to_string(i) + ".staticMesh").c_str(), 0600), 0);
        }
    }
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    const pid_t tool = startTool({command, "-j", "2", "d"}, dir.path().string(), null);
    close(null);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(tool, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int tries = 0; tries < 600 && !ended; ++tries) {
        ended = waitpid(tool, &status, WNOHANG) == tool;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        kill(tool, SIGKILL);
        waitpid(tool, &status, 0);
    }
    EXPECT_TRUE(ended) << "still running 30 s after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == SIGTERM : WEXITSTATUS(status) == 1) << status;
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, BatchSpecialFiles, ::testing::Values("-getMaterials", "-applyMaterials"),
                         [](const ::testing::TestParamInfo<const char*>& command) {
                             return std::string(command.param).substr(1);
                         });

}  // namespace
}  // namespace morv::testing
