// What a real interrupt does with the registry, each case in a forked copy
// of the test process (the handlers, the signal and the end are the whole
// process's): the tracked temporaries go and the process ends by the signal,
// at once or when a batch asks; a hold keeps the interrupt back until the
// outermost hold ends; a file a full registry refused is not removed; and a
// handler that runs while other threads track and untrack removes what is
// tracked and nothing is freed twice.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "safewrite/interrupt.h"
#include "tests/support/case_name.h"
#include "tests/support/process.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::runInChild;
using testing::TempDir;

// Exit statuses of the child that tell which check failed.
enum ChildFailure { NoFolder = 3, NotTracked, EndedEarly, NotRequested, Requested, Removed, Full, Lived };

struct Files {
    TempDir dir;
    platform::Folder folder;
    bool opened = false;

    Files(std::initializer_list<const char*> names) {
        for (const char* name : names) testing::writeText(dir.file(name), name);
    }
    // In the child: opens the folder and tracks each of names.
    bool track(std::initializer_list<const char*> names) {
        if (!opened && !(opened = platform::openFolder(dir.path().string() + "/", folder))) return false;
        for (const char* name : names)
            if (!interrupt::track(folder, name)) return false;
        return true;
    }
    bool exists(const char* name) const { return fs::exists(dir.file(name)); }
};

class InterruptEnds : public ::testing::TestWithParam<int> {};

// A single-file command: the handler removes the tracked temporaries at
// once and ends the process by the same signal; an untracked one and other
// files stay.
TEST_P(InterruptEnds, AtOnceRemovingTheTrackedTemporariesOnly) {
    const int signal = GetParam();
    Files f{"mesh", "tracked.tmp", "untracked.tmp"};  // gone.tmp is tracked and never made
    const int status = runInChild([&] {
        interrupt::install(interrupt::Response::RemoveTemporariesAndEnd);
        if (!f.track({"tracked.tmp", "gone.tmp"})) return int{NotTracked};
        const std::optional<int> slot = interrupt::track(f.folder, "untracked.tmp");
        if (!slot) return int{NotTracked};
        interrupt::untrack(slot);
        raise(signal);
        return int{Lived};
    });
    EXPECT_EQ(status, 128 + signal);
    EXPECT_FALSE(f.exists("tracked.tmp"));
    EXPECT_TRUE(f.exists("untracked.tmp"));
    EXPECT_TRUE(f.exists("mesh"));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptEnds, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal) {
                             return signal.param == SIGTERM ? "Sigterm" : signal.param == SIGINT ? "Sigint" : "Sighup";
                         });

// A batch: the interrupt is only noted; the work goes on with its files in
// place until the batch asks, then they go and the process ends by the
// first interrupt that came in.
TEST(InterruptNoted, EndsTheProcessByTheFirstSignalWhenTheBatchAsks) {
    Files f{"tracked.tmp"};
    const int status = runInChild([&] {
        interrupt::install(interrupt::Response::FinishWork);
        if (!f.track({"tracked.tmp"})) return int{NotTracked};
        interrupt::endIfRequested();  // none came in: returns
        if (interrupt::requested()) return int{Requested};
        raise(SIGINT);
        raise(SIGTERM);
        if (!interrupt::requested()) return int{NotRequested};
        if (!f.exists("tracked.tmp")) return int{Removed};
        interrupt::endIfRequested();
        return int{Lived};
    });
    EXPECT_EQ(status, 128 + SIGINT);
    EXPECT_FALSE(f.exists("tracked.tmp"));
}

// An interrupt that comes while held waits for the outermost hold to end.
TEST(InterruptHeldBack, IsHandledWhenTheOutermostHoldEnds) {
    Files f{"tracked.tmp"};
    const int status = runInChild([&] {
        interrupt::install(interrupt::Response::RemoveTemporariesAndEnd);
        {
            const interrupt::HeldBack outer;
            if (!f.track({"tracked.tmp"})) return int{NotTracked};
            {
                const interrupt::HeldBack inner;
                raise(SIGTERM);
            }
            if (!f.exists("tracked.tmp")) return int{Removed};
            testing::writeText(f.dir.file("after-inner"), "");
        }
        return int{Lived};
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_TRUE(f.exists("after-inner")) << "the interrupt cut through the outer hold";
    EXPECT_FALSE(f.exists("tracked.tmp"));
}

// A full registry refuses a file, which an interrupt then leaves; a slot
// freed takes the next one, which it removes.
TEST(InterruptFullRegistry, LeavesTheRefusedFileAndRemovesOneTrackedInAFreedSlot) {
    Files f{"refused.tmp", "late.tmp"};
    const int status = runInChild([&] {
        interrupt::install(interrupt::Response::RemoveTemporariesAndEnd);
        if (!f.track({})) return int{NoFolder};
        std::vector<int> slots;
        while (slots.size() < (1u << 16)) {
            const std::optional<int> slot = interrupt::track(f.folder, "never-made");
            if (!slot) break;
            slots.push_back(*slot);
        }
        if (interrupt::track(f.folder, "refused.tmp")) return int{Full};
        interrupt::untrack(slots.back());
        if (!f.track({"late.tmp"})) return int{NotTracked};
        raise(SIGHUP);
        return int{Lived};
    });
    EXPECT_EQ(status, 128 + SIGHUP);
    EXPECT_TRUE(f.exists("refused.tmp"));
    EXPECT_FALSE(f.exists("late.tmp"));
}

// The end comes while workers track and untrack: what is tracked for good
// goes, and the process ends by the signal (no slot is freed twice, no
// handler reads a freed one: a sanitized build reports those).
TEST(InterruptWhileTracking, RemovesWhatIsTrackedWhileOtherThreadsTrackAndUntrack) {
    Files f{"kept-tracked.tmp"};
    const int status = runInChild([&] {
        interrupt::install(interrupt::Response::FinishWork);
        if (!f.track({"kept-tracked.tmp"})) return int{NotTracked};
        std::atomic<bool> started{false};
        std::vector<std::jthread> workers;
        for (int t = 0; t < 4; ++t)
            workers.emplace_back([&f, &started, t](std::stop_token stop) {
                const std::string name = std::string("w").append(std::to_string(t)).append(".tmp");
                while (!stop.stop_requested()) {
                    const std::optional<int> slot = interrupt::track(f.folder, name);
                    started = true;
                    interrupt::untrack(slot);
                }
            });
        while (!started) std::this_thread::yield();
        raise(SIGTERM);
        interrupt::endIfRequested();
        return int{Lived};
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_FALSE(f.exists("kept-tracked.tmp"));
}

}  // namespace
}  // namespace morv
