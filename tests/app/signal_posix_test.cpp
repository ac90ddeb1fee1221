// SIGTERM, SIGINT and SIGHUP in the middle of a large rewrite: the tool
// removes its temporary and ends by the same signal (status 128 + signal as
// a shell sees it); the target holds all its old bytes or all its new ones.
// The signals are raised in the tool's process at each step of its own
// file-call seam in turn (opening, creating the temporary, the sync, the
// rename, the closes), and each of them is sent from outside, a real signal,
// while the temporary is being written.
// POSIX only; on Windows the interrupts are console events.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/process.h"
#include "tests/support/seam_run.h"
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
    // Built and exported once: every step starts from the same files.
    static const std::vector<std::uint8_t> mesh = buildMesh(largeMesh()).bytes;
    static std::string editedText;
    writeBytes(f.dir.file("m.staticMesh"), mesh);
    if (command == Command::Export) {
        f.args = {"-getMaterial", "m.staticMesh", "m.txt"};
        f.target = "m.txt";
        return;
    }
    if (editedText.empty()) {
        ASSERT_EQ(runTool({"-getMaterial", "m.staticMesh", "m.txt"}, {}, f.dir.path().string()).exitCode, 255);
        std::string text = readText(f.dir.file("m.txt"));
        for (std::size_t at = 0; (at = text.find("technique", at)) != std::string::npos; at += 9)
            text.replace(at, 9, "TECHNIQUE");
        editedText = text;
    }
    writeText(f.dir.file("m.txt"), editedText);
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

// The handler treats the three signals alike: the steps take them in turn,
// one signal a run, and each signal's own status is checked once a command
// below (RewriteInterruptedFromOutside).
const std::vector<int> interruptSignals = {SIGTERM, SIGINT, SIGHUP};

// The signal raised at each call of the tool's own file-call seam in turn
// (opening, reading, creating the temporary, taking the target's identity,
// syncing, renaming, closing), in the tool's process by the seam's countdown.
class InterruptedRewrite : public ::testing::TestWithParam<Command> {};

TEST_P(InterruptedRewrite, AtEveryStepLeavesNoTemporaryAndEndsBySignal) {
    const Command command = GetParam();
    const std::string after = completedTarget(command);
    std::vector<platform::FileCall> calls;
    {
        Folder f;
        setUp(f, command);
        calls = callsOfRun(f.args, platform::everyFileCall, f.dir.path().string());
    }
    EXPECT_NE(std::find(calls.begin(), calls.end(), platform::FileCall::renameInFolder), calls.end());
    for (std::size_t k = 1; k <= calls.size(); ++k) {
        const int signal = interruptSignals[k % interruptSignals.size()];
        SCOPED_TRACE(std::string(platform::nameOf(calls[k - 1])) + ", step " + std::to_string(k) + " of " +
                     std::to_string(calls.size()) + ", signal " + std::to_string(signal));
        Folder f;
        setUp(f, command);
        const bool exists = fs::exists(f.dir.file(f.target));
        f.before = exists ? readText(f.dir.file(f.target)) : "";
        platform::Countdown countdown;
        countdown.at = k;
        countdown.action = platform::FaultAction::Interrupt;
        countdown.signal = signal;
        EXPECT_EQ(runThroughSeam(f.args, countdown, f.dir.path().string()).run.exitCode, 128 + signal);
        const bool nowExists = fs::exists(f.dir.file(f.target));
        const std::string now = nowExists ? readText(f.dir.file(f.target)) : "";
        EXPECT_TRUE((nowExists == exists && now == f.before) || (nowExists && now == after)) << "a partial target";
        std::vector<std::string> allowed = {"m.staticMesh", "m.txt"};
        if (command == Command::Export && !nowExists) allowed = {"m.staticMesh"};
        EXPECT_EQ(f.dir.entries(), allowed) << "a temporary is left";
        if (HasFailure()) break;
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
// (The hang-up comes at the first write of the temporary, through the seam.)
TEST(InterruptIgnoredAtStart, SighupUnderNohupLetsTheRewriteComplete) {
    Folder f;
    setUp(f, Command::Apply);
    platform::Countdown countdown;
    countdown.at = 1;
    countdown.action = platform::FaultAction::Interrupt;
    countdown.calls = platform::callSet({platform::FileCall::writeStream});
    countdown.signal = SIGHUP;
    const SeamRun run = runThroughSeam(f.args, countdown, f.dir.path().string(), [] { signal(SIGHUP, SIG_IGN); });
    EXPECT_EQ(run.run.exitCode, 255);
    EXPECT_NE(std::find(run.counted.begin(), run.counted.end(), platform::FileCall::writeStream), run.counted.end())
        << "the hang-up was never raised";
    EXPECT_EQ(readText(f.dir.file("m.staticMesh")), completedTarget(Command::Apply));
    EXPECT_EQ(f.dir.entries(), (std::vector<std::string>{"m.staticMesh", "m.txt"}));
}

// A mesh with a second link is rewritten in place, guarded by a copy of its
// old bytes: SIGINT right after that copy is created (raised at the next
// step of the file-call seam) leaves no copy, and the mesh as it was.
TEST(InterruptedInPlaceRewrite, AtTheOldCopysCreationLeavesNothing) {
    Folder f;
    setUp(f, Command::Apply);
    fs::create_hard_link(f.dir.file("m.staticMesh"), f.dir.file("link.staticMesh"));
    const std::string before = readText(f.dir.file("m.staticMesh"));
    const std::vector<platform::FileCall> calls = callsOfRun(f.args, platform::everyFileCall, f.dir.path().string());
    // The new file is created first, the copy of the old bytes second.
    std::size_t creation = 0;
    for (std::size_t k = 0, made = 0; k < calls.size() && creation == 0; ++k)
        if (calls[k] == platform::FileCall::createInFolder && ++made == 2) creation = k + 1;
    ASSERT_NE(creation, 0u) << "no old copy was created: the rewrite did not go in place";
    writeText(f.dir.file("m.staticMesh"), before);  // the same inode: both links
    platform::Countdown countdown;
    countdown.at = creation + 1;
    countdown.action = platform::FaultAction::Interrupt;
    countdown.signal = SIGINT;
    const ToolRun run = runThroughSeam(f.args, countdown, f.dir.path().string()).run;
    EXPECT_EQ(run.exitCode, 128 + SIGINT);
    EXPECT_EQ(readText(f.dir.file("m.staticMesh")), before);
    EXPECT_EQ(f.dir.entries(), (std::vector<std::string>{"link.staticMesh", "m.staticMesh", "m.txt"}));
}

}  // namespace
}  // namespace morv::testing
