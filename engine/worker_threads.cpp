#include "engine/worker_threads.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

#include "messages/console.h"

namespace morv {

unsigned defaultThreadCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0) return 1;
    return cores < maxThreadCount ? cores : maxThreadCount;
}

// The threads wait at a gate until all are started: when one could not be,
// the address space or the process table is full, and the work needs room
// too, so half of those started end again at once, without working.
// (A mutex and a condition variable rather than an atomic wait, which
// MinGW's runtime can miss a notification of.)
std::vector<std::jthread> startThreads(unsigned count, const std::function<void()>& work, std::string& reason) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::size_t working = 0;
    };
    const auto gate = std::make_shared<Gate>();
    std::vector<std::jthread> threads;
    std::size_t working = 0;
    try {
        threads.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            threads.emplace_back([gate, i, work] {
                {
                    std::unique_lock lock(gate->mutex);
                    gate->opened.wait(lock, [&] { return gate->open; });
                    if (i >= gate->working) return;
                }
                work();
            });
        working = threads.size();
    } catch (const std::system_error& error) {
        reason = error.code().message();
        working = std::max<std::size_t>(threads.size() / 2, 1);
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        working = std::max<std::size_t>(threads.size() / 2, 1);
    }
    {
        const std::lock_guard lock(gate->mutex);
        gate->working = working;
        gate->open = true;
    }
    gate->opened.notify_all();
    if (threads.size() > working) threads.resize(working);  // joins those that end
    return threads;
}

void runGuarded(const std::function<void()>& work) noexcept {
    try {
        work();
    } catch (...) {
        // Nothing is left to tell it with: the meshes this thread held stay unreported.
    }
}

void tellCaughtException(std::string_view file) noexcept {
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            outOfMemoryMessage(file);
        } catch (const std::exception& error) {
            detailMessage(file, std::string("stopped by an unexpected error: ") + error.what());
        } catch (...) {
            detailMessage(file, "stopped by an unexpected error");
        }
    } catch (...) {
        // Even the message could not be made.
    }
}

}  // namespace morv
