// The meshes of a walk worked on by several threads, their results handed on
// one at a time in walk order: the report commands print the same bytes
// whatever the number of threads. Memory holds a bounded number of paths
// waiting and of results finished out of turn, never the whole walk.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "commands/mesh_walk.h"

namespace morv {

// One step of the walk: a mesh, or a path given (or a folder met) that
// could not be read.
struct WalkedPath {
    std::string path;
    bool notRead = false;
    std::string reason;  // why it was not read
};

namespace ordered {

// Paths found and not yet taken, at most.
inline constexpr std::size_t waitingCapacity = 1024;
// Results finished ahead of the one due, at most, per thread.
inline constexpr std::size_t aheadPerThread = 32;

// The takers and the walk wait on conditions of their own, and a change
// wakes them only when it can let one of them go on: with many threads,
// waking them all at every step costs more than the work. Wakes go to all
// that wait, and every wait looks again at least every recheck: a wake lost
// now and then (seen with single wakes in the static glibc 2.36 build, and
// with atomic waits under MinGW) costs a pause, never a hang.
template <typename Result>
class HandOut {
public:
    explicit HandOut(std::size_t window) : window_(window) {}

    // Waits for room, then adds the step. False, adding nothing, once the
    // consumer has stopped.
    bool put(WalkedPath step) {
        std::unique_lock lock(mutex_);
        waitFor(forRoom_, lock, [&] { return stopped_ || waiting_.size() < waitingCapacity; });
        if (stopped_) return false;
        const bool wasEmpty = waiting_.empty();
        waiting_.push_back({found_++, std::move(step)});
        if (wasEmpty && firstCanBeTaken()) forWork_.notify_all();
        return true;
    }

    // No more steps will be put.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        forWork_.notify_all();
    }

    // Waits for the next step, while it is no more than the window ahead of
    // the one due. The step due is always the first waiting or one being
    // worked on, so some thread can always go on. False once closed and
    // empty, or once the consumer has stopped.
    bool take(std::size_t& index, WalkedPath& step) {
        std::unique_lock lock(mutex_);
        waitFor(forWork_, lock, [&] { return stopped_ || (waiting_.empty() && closed_) || firstCanBeTaken(); });
        if (stopped_ || waiting_.empty()) return false;
        const bool wasFull = waiting_.size() >= waitingCapacity;
        index = waiting_.front().first;
        step = std::move(waiting_.front().second);
        waiting_.pop_front();
        if (wasFull) forRoom_.notify_all();
        return true;
    }

    // Files the result of step index; the thread that finds the step due
    // finished hands it on, and every one after it that is finished too,
    // while the others go on working. A consume that returns false stops
    // everything: nothing more is handed on, taken or put.
    template <typename Consume>
    void finish(std::size_t index, WalkedPath step, Result result, Consume& consume) {
        std::unique_lock lock(mutex_);
        if (stopped_) return;
        finished_.emplace(index, std::make_pair(std::move(step), std::move(result)));
        if (handingOn_) return;
        handingOn_ = true;
        for (auto it = finished_.find(due_); !stopped_ && it != finished_.end(); it = finished_.find(due_)) {
            std::pair<WalkedPath, Result> entry = std::move(it->second);
            finished_.erase(it);
            lock.unlock();
            const bool goOn = consume(entry.first, entry.second);
            lock.lock();
            const bool firstWasHeldBack = !waiting_.empty() && !firstCanBeTaken();
            ++due_;
            if (!goOn) {
                stopped_ = true;
                finished_.clear();
                forWork_.notify_all();
                forRoom_.notify_all();
            } else if (firstWasHeldBack && firstCanBeTaken()) {
                forWork_.notify_all();  // the window has moved on
            }
        }
        handingOn_ = false;
    }

private:
    static constexpr std::chrono::milliseconds recheck{20};

    template <typename Ready>
    static void waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, Ready ready) {
        while (!ready()) condition.wait_for(lock, recheck);
    }

    bool firstCanBeTaken() const { return !waiting_.empty() && waiting_.front().first < due_ + window_; }

    std::mutex mutex_;
    std::condition_variable forWork_;  // takers
    std::condition_variable forRoom_;  // the walk
    std::deque<std::pair<std::size_t, WalkedPath>> waiting_;
    std::map<std::size_t, std::pair<WalkedPath, Result>> finished_;
    std::size_t window_;
    std::size_t found_ = 0;
    std::size_t due_ = 0;
    bool closed_ = false;
    bool handingOn_ = false;
    bool stopped_ = false;
};

}  // namespace ordered

// Walks paths as the batch commands do (walkMeshes) and calls work(meshPath)
// for every mesh on up to threads threads, then consume(step, result) for
// every step of the walk, one call at a time and in walk order (a path not
// read gets a default Result, work is not called for it); consume returns
// false to stop the walk and the work early. work must not throw.
// Throws std::system_error when not even one thread can be started; fewer
// threads are used when only some can.
template <typename Result, typename Work, typename Consume>
void forEachMeshInWalkOrder(const std::vector<std::string>& paths, unsigned threads, Work work, Consume consume) {
    ordered::HandOut<Result> handOut(ordered::aheadPerThread * threads);
    const auto workOn = [&] {
        std::size_t index = 0;
        WalkedPath step;
        while (handOut.take(index, step)) {
            Result result{};
            if (!step.notRead) result = work(step.path);
            handOut.finish(index, std::move(step), std::move(result), consume);
        }
    };
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < threads; ++i) {
        try {
            workers.emplace_back(workOn);
        } catch (const std::system_error&) {
            if (workers.empty()) throw;
            break;
        }
    }
    // Closed on every way out, before the workers are joined.
    struct CloseOnExit {
        ordered::HandOut<Result>& handOut;
        ~CloseOnExit() { handOut.close(); }
    } closer{handOut};
    const MeshWalkCalls calls{
        [&](const FoundMesh& mesh) {
            return handOut.put({mesh.path, false, {}});
        },
        [&](const std::string& path, std::string_view reason) {
            handOut.put({path, true, std::string(reason)});
        },
    };
    walkMeshes(paths, calls);
}

}  // namespace morv
