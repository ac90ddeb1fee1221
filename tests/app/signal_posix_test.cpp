// SIGTERM, SIGINT and SIGHUP in the middle of a large rewrite: the tool
// removes its temporary and ends by the same signal (status 128 + signal as
// a shell sees it); the target holds all its old bytes or all its new ones.
// The signals are real: delivered by strace at each step of the rewrite in
// turn (creating the temporary, its writes, the sync, the close, the
// rename), and each of them sent from outside while the temporary is being
// written.
// POSIX only; on Windows the interrupts are console events.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/fault_tools.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/process.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

enum class Command { Apply, Export };

// A mesh with 8 MiB of vertex data and 3,000 materials: a rewrite of many
// writes, and a text of about 1 MiB, written on by the writer thread after
// its first chunk.
MeshDesc largeMesh() {
    MeshDesc desc;
    desc.vertexStride = 32;
    desc.vertexCount = 1u << 18;
    desc.geoms = {GeomDesc{{LevelDesc{}, LevelDesc{}}}};
    for (LevelDesc& level : desc.geoms[0].levels)
        level.materials.resize(1500, MaterialDesc{3, std::string(200, 's'), "technique", {"a.dds", "b.dds"}, {}, {}});
    return desc;
}

// The folder of one run: the mesh, its exported text edited (for apply),
// and what the target holds before and after a complete run.
struct Folder {
    TempDir dir;
    std::vector<std::string> args;
    std::string target;
    std::string before;  // "" for a target that does not exist yet
    std::string after;
};

void setUp(Folder& f, Command command) {
    const std::vector<std::uint8_t> mesh = buildMesh(largeMesh()).bytes;
    writeBytes(f.dir.file("m.staticMesh"), mesh);
    if (command == Command::Export) {
        f.args = {"-getMaterial", "m.staticMesh", "m.txt"};
        f.target = "m.txt";
        return;
    }
    ASSERT_EQ(runTool({"-getMaterial", "m.staticMesh", "m.txt"}, {}, f.dir.path().string()).exitCode, 255);
    std::string text = readText(f.dir.file("m.txt"));
    for (std::size_t at = 0; (at = text.find("technique", at)) != std::string::npos; at += 9)
        text.replace(at, 9, "TECHNIQUE");
    writeText(f.dir.file("m.txt"), text);
    f.args = {"-applyMaterial", "m.staticMesh", "m.txt"};
    f.target = "m.staticMesh";
}

// What a complete run leaves: the target's new bytes.
std::string completedTarget(Command command) {
    Folder f;
    setUp(f, command);
    EXPECT_EQ(runTool(f.args, {}, f.dir.path().string()).exitCode, 255);
    return readText(f.dir.file(f.target));
}

// How many calls of syscall a complete run makes.
std::size_t callsOf(Command command, const std::string& syscall) {
    Folder f;
    setUp(f, command);
    const std::string log = f.dir.file("calls.log");
    EXPECT_EQ(runTool(f.args, traceTo(syscall, log), f.dir.path().string()).exitCode, 255);
    return countCalls(log, syscall);
}

// The calls to interrupt: every one, or for the many writes the first, the
// middle and the last.
std::set<std::size_t> pointsOf(std::size_t calls, const std::string& syscall) {
    if (syscall != "write") {
        std::set<std::size_t> all;
        for (std::size_t i = 1; i <= calls; ++i) all.insert(i);
        return all;
    }
    return {1, (calls + 1) / 2, calls};
}

// The handler treats the three signals alike: the steps take them in turn,
// one signal a run, and each signal's own status is checked once a command
// below (RewriteInterruptedFromOutside).
const std::vector<int> interruptSignals = {SIGTERM, SIGINT, SIGHUP};

class InterruptedRewrite : public ::testing::TestWithParam<Command> {};

TEST_P(InterruptedRewrite, AtEveryStepLeavesNoTemporaryAndEndsBySignal) {
    MORV_SKIP_UNLESS(FaultTool::Strace);
    const Command command = GetParam();
    const std::string after = completedTarget(command);
    const std::string renames = "?rename,?renameat,?renameat2";
    const std::vector<std::string> steps = {"openat", "fchmod", "write", "fsync", "close", renames};
    std::size_t run = 0;
    for (const std::string& syscall : steps) {
        const std::size_t calls = callsOf(command, syscall);
        if (syscall == "write" || syscall == renames) {
            EXPECT_GT(calls, 0u) << syscall;
        }
        for (const std::size_t when : pointsOf(calls, syscall)) {
            const int signal = interruptSignals[run++ % interruptSignals.size()];
            SCOPED_TRACE(syscall + " call " + std::to_string(when) + " of " + std::to_string(calls) + ", signal " +
                         std::to_string(signal));
            Folder f;
            setUp(f, command);
            const bool exists = fs::exists(f.dir.file(f.target));
            f.before = exists ? readText(f.dir.file(f.target)) : "";
            const std::vector<std::string> inject = injectAt(syscall, "signal=" + std::to_string(signal), when);
            EXPECT_EQ(runTool(f.args, inject, f.dir.path().string()).exitCode, 128 + signal);
            const bool nowExists = fs::exists(f.dir.file(f.target));
            const std::string now = nowExists ? readText(f.dir.file(f.target)) : "";
            EXPECT_TRUE((nowExists == exists && now == f.before) || (nowExists && now == after)) << "a partial target";
            std::vector<std::string> allowed = {"m.staticMesh", "m.txt"};
            if (command == Command::Export && !nowExists) allowed = {"m.staticMesh"};
            EXPECT_EQ(f.dir.entries(), allowed) << "a temporary is left";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, InterruptedRewrite, ::testing::Values(Command::Apply, Command::Export),
                         [](const ::testing::TestParamInfo<Command>& command) {
                             return command.param == Command::Apply ? "Apply" : "Export";
                         });

struct SignalCase {
    std::string name;
    Command command;
    int signal;
};

class RewriteInterruptedFromOutside : public ::testing::TestWithParam<SignalCase> {};

// Each signal, sent from outside without a tracer, ends the run by itself
// (its own status), the target whole and no temporary left: the run is
// frozen with SIGSTOP as soon as its temporary appears, the signal is sent,
// and the run is let go.
TEST_P(RewriteInterruptedFromOutside, WhileTheTemporaryIsWrittenEndsBySignalAndLeavesNoTemporary) {
    const SignalCase& c = GetParam();
    // A busy machine may let a run finish between two looks at the folder:
    // such a run proves nothing, and is run again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        Folder f;
        setUp(f, c.command);
        const std::string before = fs::exists(f.dir.file(f.target)) ? readText(f.dir.file(f.target)) : "";
        const pid_t tool = startTool(f.args, f.dir.path().string(), 1);
        bool seen = false;
        bool reaped = false;
        for (auto start = std::chrono::steady_clock::now();
             !seen && std::chrono::steady_clock::now() - start < std::chrono::seconds(5);) {
            for (const auto& entry : fs::directory_iterator(f.dir.path()))
                if (entry.path().filename().string().find(".morv-") != std::string::npos) seen = true;
            if (seen) {
                kill(tool, SIGSTOP);
            } else if (waitpid(tool, nullptr, WNOHANG) == tool) {
                reaped = true;  // ended unseen
                break;
            } else {
                std::this_thread::yield();
            }
        }
        if (!seen) {
            if (!reaped) waitForExit(tool);
            continue;
        }
        // The run may have ended between the look and the stop: only a run
        // the stop caught is signalled.
        int stopped = 0;
        if (waitpid(tool, &stopped, WUNTRACED) != tool) FAIL() << "waitpid";
        if (!WIFSTOPPED(stopped)) continue;
        kill(tool, c.signal);
        kill(tool, SIGCONT);
        const int status = waitForExit(tool);
        EXPECT_EQ(status, 128 + c.signal);
        if (c.command == Command::Apply) {
            const std::string now = readText(f.dir.file(f.target));
            EXPECT_TRUE(now == before || now == completedTarget(c.command)) << "a partial target";
            EXPECT_EQ(f.dir.entries(), (std::vector<std::string>{"m.staticMesh", "m.txt"}));
        } else {
            EXPECT_LE(f.dir.entries().size(), 2u);
            for (const std::string& name : f.dir.entries())
                EXPECT_TRUE(name == "m.staticMesh" || name == "m.txt") << name;
            if (fs::exists(f.dir.file("m.txt"))) {
                EXPECT_EQ(readText(f.dir.file("m.txt")), completedTarget(c.command)) << "a partial text";
            }
        }
        return;
    }
    FAIL() << "in 20 runs, none was seen with its temporary";
}

INSTANTIATE_TEST_SUITE_P(Signals, RewriteInterruptedFromOutside,
                         ::testing::Values(SignalCase{"ApplySigterm", Command::Apply, SIGTERM},
                                           SignalCase{"ApplySigint", Command::Apply, SIGINT},
                                           SignalCase{"ApplySighup", Command::Apply, SIGHUP},
                                           SignalCase{"ExportSigterm", Command::Export, SIGTERM},
                                           SignalCase{"ExportSigint", Command::Export, SIGINT},
                                           SignalCase{"ExportSighup", Command::Export, SIGHUP}),
                         CaseName());

// A hang-up that was ignored when the tool started (nohup) stays ignored:
// the rewrite completes.
TEST(InterruptIgnoredAtStart, SighupUnderNohupLetsTheRewriteComplete) {
    MORV_SKIP_UNLESS(FaultTool::Strace);
    Folder f;
    setUp(f, Command::Apply);
    std::vector<std::string> prefix = {"bash", "-c", "trap '' HUP; exec \"$@\"", "nohup-like"};
    const std::vector<std::string> inject = injectAt("write", "signal=HUP", 1);
    prefix.insert(prefix.end(), inject.begin(), inject.end());
    EXPECT_EQ(runTool(f.args, prefix, f.dir.path().string()).exitCode, 255);
    EXPECT_EQ(readText(f.dir.file("m.staticMesh")), completedTarget(Command::Apply));
    EXPECT_EQ(f.dir.entries(), (std::vector<std::string>{"m.staticMesh", "m.txt"}));
}

// A mesh with a second link is rewritten in place, guarded by a copy of its
// old bytes: SIGINT right as that copy is created (strace delivers it as the
// creating call returns) leaves no copy, and the mesh as it was.
TEST(InterruptedInPlaceRewrite, AtTheOldCopysCreationLeavesNothing) {
    MORV_SKIP_UNLESS(FaultTool::Strace);
    Folder f;
    setUp(f, Command::Apply);
    fs::create_hard_link(f.dir.file("m.staticMesh"), f.dir.file("link.staticMesh"));
    const std::string before = readText(f.dir.file("m.staticMesh"));
    const std::string log = f.dir.file("calls.log");
    std::vector<std::string> prefix = traceTo("openat", log);
    prefix.insert(std::find(prefix.begin(), prefix.end(), "-o"), "-y");
    ASSERT_EQ(runTool(f.args, prefix, f.dir.path().string()).exitCode, 255);
    std::size_t creation = 0;
    std::size_t call = 0;
    const std::string text = readText(log);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (line.find("openat(") != std::string::npos) ++call;
        if (line.find("openat(") != std::string::npos && line.find(".morv-old-") != std::string::npos) {
            creation = call;
            break;
        }
        at = end + 1;
    }
    fs::remove(log);
    ASSERT_NE(creation, 0u) << "no old copy was created: the rewrite did not go in place";
    writeText(f.dir.file("m.staticMesh"), before);  // the same inode: both links
    const ToolRun run = runTool(f.args, injectAt("openat", "signal=INT", creation), f.dir.path().string());
    EXPECT_EQ(run.exitCode, 128 + SIGINT);
    EXPECT_EQ(readText(f.dir.file("m.staticMesh")), before);
    EXPECT_EQ(f.dir.entries(), (std::vector<std::string>{"link.staticMesh", "m.staticMesh", "m.txt"}));
}

}  // namespace
}  // namespace morv::testing
