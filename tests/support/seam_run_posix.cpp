/*
 * Runs the tool's command line in a forked child, with its file calls watched and one of them made
 * to fail on request, and brings what happened back to the test. The child's memory is lost when
 * it ends, so its output, its errors and the list of calls travel through files in a scratch
 * directory. Streams are redirected before the countdown is armed, and the list is written after
 * it is disarmed, so that the harness's own work stays out of the counted run. startThroughSeam
 * leaves all this out and merely launches the child.
 */
#include "tests/support/seam_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>

#include "app/command_table.h"
#include "platform/platform.h"
#include "safewrite/interrupt.h"
#include "tests/support/process.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

// What the child's watcher saw: the counted calls, written to a file at the
// end of the run (the child's memory goes with it). A fixed array and
// atomics: the watcher runs in every thread of the command (an export's
// writer thread among them) and may run in a signal handler.
constexpr std::size_t kMostCalls = 1u << 16;
platform::FileCall seen[kMostCalls];
std::atomic<std::size_t> seenCount{0};
std::atomic<platform::FileCallSet> watchedSet{0};

void watch(platform::FileCall call) {
    // Each kind of call owns the bit numbered by its enumerator's value: value 3 is tested with
    // the mask 8.
    if ((watchedSet.load(std::memory_order_relaxed) & (platform::FileCallSet{1} << static_cast<int>(call))) == 0)
        return;
    // fetch_add hands each caller a different slot, so threads do not write the same element. Past
    // the array's end the count still grows, which is why the list is later cut to kMostCalls.
    const std::size_t at = seenCount.fetch_add(1, std::memory_order_relaxed);
    if (at < kMostCalls) seen[at] = call;
}

int redirect(int descriptor, const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || dup2(fd, descriptor) < 0) return -1;
    // The copy made by dup2 does not inherit O_CLOEXEC, so the stream survives an exec while the
    // first descriptor is no longer needed.
    close(fd);
    return 0;
}

// The tool's main.
int runCommand(const std::vector<std::string>& args) {
    platform::prepareStandardStreams();
    // A copy, because the command line takes writable char pointers; it must outlive the call, as
    // arguments points into it.
    std::vector<std::string> words = args;
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    // An exit status keeps 8 bits: -1 becomes 255 and -2 becomes 254.
    return runCommandLine(arguments) & 0xff;  // as the process would end
}

std::string textOf(const std::string& path) {
    std::string text = readText(path);
    std::remove(path.c_str());
    return text;
}

}  // namespace

SeamRun runThroughSeam(const std::vector<std::string>& args, const platform::Countdown& countdown,
                       const std::string& directory, const std::function<void()>& before) {
    const TempDir scratch;
    const std::string out = scratch.file("out");
    const std::string err = scratch.file("err");
    const std::string calls = scratch.file("calls");
    // Text still buffered at the fork would be copied into the child and come out twice.
    std::fflush(nullptr);
    SeamRun result;
    result.run.exitCode = runInChild([&] {
        if ((!directory.empty() && chdir(directory.c_str()) != 0) || redirect(1, out) != 0 || redirect(2, err) != 0)
            return 126;
        if (before) before();
        // The mask is set before the watcher, and the watcher before the countdown, so that the
        // first counted call is recorded too.
        watchedSet.store(countdown.calls, std::memory_order_relaxed);
        platform::watchFileCalls(&watch);
        platform::armCountdown(countdown);
        int status = 0;
        try {
            status = runCommand(args);
        } catch (...) {
            std::terminate();  // as out of the tool's main: nothing of the test's unwinds in the child
        }
        const platform::FileCall failed = platform::struckCall();
        platform::armCountdown({});
        platform::watchFileCalls(nullptr);
        std::fflush(nullptr);
        if (std::FILE* list = std::fopen(calls.c_str(), "wb")) {
            // The list is the struck call followed by the counted ones, as raw values; the same
            // program reads them back, so their layout matches.
            std::fwrite(&failed, sizeof failed, 1, list);
            std::fwrite(seen, sizeof seen[0], std::min(seenCount.load(), kMostCalls), list);
            std::fclose(list);
        }
        return status;
    });
    result.run.output = textOf(out);
    result.run.outputBytes = result.run.output;
    result.run.errors = textOf(err);
    // A child that ended early, by a signal or at the countdown, left no list; failed then stays
    // FileCall::count and counted stays empty.
    const std::string list = fs::exists(calls) ? readText(calls) : "";
    std::vector<platform::FileCall> written(list.size() / sizeof(platform::FileCall));
    for (std::size_t i = 0; i < written.size(); ++i)
        std::memcpy(&written[i], list.data() + i * sizeof(platform::FileCall), sizeof(platform::FileCall));
    if (!written.empty()) {
        result.failed = written.front();
        result.counted.assign(written.begin() + 1, written.end());
    }
    return result;
}

int startThroughSeam(const std::vector<std::string>& args, const std::string& directory,
                     const std::function<void()>& before) {
    std::fflush(nullptr);
    const pid_t child = fork();
    // The parent leaves here with the child's id, or with -1 when fork failed.
    if (child != 0) return child;
    if ((!directory.empty() && chdir(directory.c_str()) != 0) || redirect(1, "/dev/null") != 0 ||
        redirect(2, "/dev/null") != 0)
        _exit(126);
    if (before) before();
    int status = 0;
    try {
        status = runCommand(args);
    } catch (...) {
        std::terminate();
    }
    std::fflush(nullptr);
    // Skips the exit handlers and static destructors inherited from the test process. It does not
    // flush stdio either, hence the fflush before it.
    _exit(status);
}

std::vector<platform::FileCall> callsOfRun(const std::vector<std::string>& args, platform::FileCallSet set,
                                           const std::string& directory) {
    platform::Countdown countdown;
    // A count no run reaches, so the calls are counted and none is made to fail.
    countdown.at = std::numeric_limits<std::size_t>::max();
    countdown.calls = set;
    return runThroughSeam(args, countdown, directory).counted;
}

}  // namespace morv::testing
