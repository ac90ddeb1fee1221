// The registry of temporaries to remove on an interrupt: a slot a file, a
// registry that is full refuses (no slot) and takes files again once a slot is
// freed, and threads that track and untrack at once never share a slot.
// (What an interrupt does with the files is in interrupt_posix_test.cpp.)
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "safewrite/interrupt.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

// Far more than the registry holds: a registry that never fills fails the
// test rather than looping on.
constexpr int mostTracked = 1 << 16;

platform::Folder openedFolder(const testing::TempDir& dir) {
    platform::Folder folder;
    EXPECT_TRUE(platform::openFolder(dir.path().string() + "/", folder));
    return folder;
}

TEST(InterruptRegistry, RefusesOnceFullAndTakesAFileAgainOnceASlotIsFreed) {
    testing::TempDir dir;
    const platform::Folder folder = openedFolder(dir);
    std::vector<int> slots;
    std::set<int> distinct;
    while (slots.size() < mostTracked) {
        const std::optional<int> slot = interrupt::track(folder, std::string("t").append(std::to_string(slots.size())));
        if (!slot) break;
        slots.push_back(*slot);
        distinct.insert(*slot);
    }
    ASSERT_LT(slots.size(), static_cast<std::size_t>(mostTracked)) << "the registry never filled";
    EXPECT_GE(slots.size(), 1024u) << "too small for a batch's temporaries";
    EXPECT_EQ(distinct.size(), slots.size()) << "a slot was given twice";
    EXPECT_FALSE(interrupt::track(folder, "refused")) << "a full registry stays full";

    interrupt::untrack(std::nullopt);  // what a caller whose file was refused does: frees nothing
    EXPECT_FALSE(interrupt::track(folder, "refused"));
    interrupt::untrack(slots[slots.size() / 2]);
    const std::optional<int> again = interrupt::track(folder, "again");
    ASSERT_TRUE(again) << "an untracked slot is not free again";
    EXPECT_FALSE(interrupt::track(folder, "refused"));

    slots[slots.size() / 2] = *again;
    for (const int slot : slots) interrupt::untrack(slot);
    const std::optional<int> afterAll = interrupt::track(folder, "after");
    EXPECT_TRUE(afterAll);
    interrupt::untrack(afterAll);
}

// Workers track and untrack their temporaries all at once: a slot is never
// given to a second file while the first holds it.
TEST(InterruptRegistry, ThreadsTrackingAtOnceNeverShareASlot) {
    testing::TempDir dir;
    const platform::Folder folder = openedFolder(dir);
    constexpr int threads = 8;
    constexpr int rounds = 2000;
    std::vector<std::atomic<bool>> held(mostTracked);
    std::atomic<int> shared{0};
    std::atomic<int> refused{0};
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (int i = 0; i < rounds; ++i) {
                    const std::optional<int> slot =
                        interrupt::track(folder, std::to_string(t).append("_").append(std::to_string(i)));
                    if (!slot || *slot < 0 || *slot >= mostTracked) {
                        ++refused;
                        continue;
                    }
                    if (held[static_cast<std::size_t>(*slot)].exchange(true)) ++shared;
                    std::this_thread::yield();
                    held[static_cast<std::size_t>(*slot)] = false;
                    interrupt::untrack(slot);
                }
            });
    }
    EXPECT_EQ(shared, 0) << "two files held one slot";
    EXPECT_EQ(refused, 0) << "a registry with room refused a file";
}

}  // namespace
}  // namespace morv
