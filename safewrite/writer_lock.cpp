/*
 * Takes a writer's or a reader's lock on the file at a path by trying, pausing and trying again
 * until a deadline. Both public forms share one loop and differ only in the platform call they
 * pass to it. The wait is one atomic value for the whole process, read once as each take starts.
 */
#include "safewrite/writer_lock.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <atomic>

#include "safewrite/interrupt.h"

namespace morv {

namespace {
std::atomic<std::chrono::milliseconds::rep> waitOfLocks{WriterLock::defaultWait.count()};
}  // namespace

std::chrono::milliseconds WriterLock::wait() { return std::chrono::milliseconds(waitOfLocks.load()); }

void WriterLock::setWait(std::chrono::milliseconds wait) { waitOfLocks.store(wait.count()); }

std::uint32_t WriterLock::waitInMilliseconds() { return static_cast<std::uint32_t>(waitOfLocks.load()); }

WriterLock::Result WriterLock::take(const std::string& path) { return take(path, platform::tryLockForWriting); }

WriterLock::Result WriterLock::takeForReading(const std::string& path) {
    return take(path, platform::tryLockForReading);
}

WriterLock::Result WriterLock::take(const std::string& path,
                                    platform::LockAttempt (*attempt)(const platform::NativeFile&)) {
    using Clock = std::chrono::steady_clock;
    // Fixed before the loop, so starting again on a replaced file does not extend the wait.
    const Clock::time_point giveUp = Clock::now() + wait();
    std::chrono::milliseconds pause{1};
    // Lets go of a lock this object still holds, so every result but Locked leaves it holding
    // none.
    release();
    for (;;) {
        platform::NativeFile file = platform::openToLock(path);
        if (!file.isOpen()) return Result::NotLocked;
        switch (attempt(file)) {
        case platform::LockAttempt::Unsupported: return Result::NotLocked;
        case platform::LockAttempt::Locked:
            if (platform::pathNamesFile(path, file)) {
                file_ = std::move(file);
                return Result::Locked;
            }
            continue;  // replaced while this waited: lock the file there now
        case platform::LockAttempt::Busy: break;
        }
        // Checked after an attempt, so even a wait of zero tries once.
        if (Clock::now() >= giveUp || interrupt::requested()) return Result::Busy;
        std::this_thread::sleep_for(pause);
        // Pauses run 1, 2, 4, 8, 16, then 20 ms each.
        pause = std::min(pause * 2, std::chrono::milliseconds{20});
    }
}

}  // namespace morv
