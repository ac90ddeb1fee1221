// The meshes of a walk worked on by several threads, their results handed on
// one at a time in walk order: the report commands print the same bytes
// whatever the number of threads. Memory holds a bounded number of paths
// waiting and of results finished out of turn, never the whole walk.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/archive_member.h"
#include "engine/mesh_walk.h"
#include "engine/worker_threads.h"

namespace morv {

// One step of the walk: a mesh, or a path given (or a folder met) that
// could not be read.
struct WalkedPath {
    std::string path;
    bool notRead = false;
    std::string reason;         // why it was not read
    std::string below{};        // a mesh's path below the folder it was found in (FoundMesh::belowFolder)
    std::string text{};         // the path of a mesh's text, for the commands that have one
    ArchiveMemberRef member{};  // for a member of an archive
    std::size_t entry{};        // its place in a list the command holds (a backup manifest's lines)
};

namespace ordered {

// Paths found and not yet taken, at most.
inline constexpr std::size_t waitingCapacity = 1024;
// Results finished ahead of the one due, at most, per thread.
inline constexpr std::size_t aheadPerThread = 32;

// The walk and the takers share one lock, the finished results another, so
// that the walk, the part that runs on one thread, never waits while a
// result is filed or handed on. A taker that found nothing it may take
// sleeps on a condition of its own, and a change that lets one go on wakes
// one sleeper, only when the steps that can be taken outnumber the takers
// awake: waking every thread at every step costs more than the work. A
// condition with one waiter cannot lose a wake to another (single wakes on
// a shared condition were seen lost in the static glibc 2.36 build, and
// atomic waits under MinGW); every wait still looks again at least every
// recheck, so a lost wake would cost a pause, never a hang.
template <typename Result>
class HandOut {
public:
    // One taking thread's place to sleep, for as long as the thread takes.
    class Taker {
    public:
        explicit Taker(HandOut& handOut) : handOut_(handOut) {
            std::lock_guard lock(handOut_.mutex_);
            ++handOut_.takers_;
        }
        ~Taker() {
            std::lock_guard lock(handOut_.mutex_);
            --handOut_.takers_;
        }
        Taker(const Taker&) = delete;
        Taker& operator=(const Taker&) = delete;

    private:
        friend class HandOut;
        HandOut& handOut_;
        std::condition_variable woken_;
        bool asleep_ = false;
    };

    explicit HandOut(std::size_t window) : window_(window), finished_(window) {}

    // Waits for room, then adds the step. False, adding nothing, once the
    // consumer has stopped.
    bool put(WalkedPath step) {
        std::unique_lock lock(mutex_);
        waitFor(forRoom_, lock, [&] { return stopped_ || waiting_.size() < waitingCapacity; });
        if (stopped_) return false;
        waiting_.push_back({found_++, std::move(step)});
        wakeOneIfBehind();
        return true;
    }

    // No more steps will be put.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        wakeAll();
    }

    // Waits (as taker) for the next step, while it is no more than the
    // window ahead of the one due. The step due is always the first waiting
    // or one being worked on, so some thread can always go on. False once
    // closed and empty, or once the consumer has stopped.
    bool take(Taker& taker, std::size_t& index, WalkedPath& step) {
        std::unique_lock lock(mutex_);
        while (!mayTake()) sleep(taker, lock);
        if (stopped_ || waiting_.empty()) return false;
        const bool wasFull = waiting_.size() >= waitingCapacity;
        index = waiting_.front().first;
        step = std::move(waiting_.front().second);
        waiting_.pop_front();
        if (wasFull) forRoom_.notify_all();
        wakeOneIfBehind();
        return true;
    }

    // Files the result of step index; the thread that finds the step due
    // finished hands it on, and every one after it that is finished too,
    // while the others go on working. A consume that returns false stops
    // everything: nothing more is handed on, taken or put. One that throws
    // (memory ran out) has the step's path told with the exception, and the
    // hand-out goes on.
    template <typename Consume>
    void finish(std::size_t index, WalkedPath step, Result result, Consume& consume) {
        std::unique_lock lock(doneMutex_);
        if (stopped_) return;
        finished_[index % window_].emplace(std::move(step), std::move(result));
        if (handingOn_) return;
        handingOn_ = true;
        while (!stopped_) {
            std::optional<std::pair<WalkedPath, Result>>& due = finished_[due_ % window_];
            if (!due) break;
            bool goOn = false;
            {
                std::pair<WalkedPath, Result> entry = std::move(*due);  // consume may take the result's parts
                due.reset();
                lock.unlock();
                try {
                    goOn = consume(entry.first, entry.second);
                } catch (...) {
                    // Memory ran out even to tell the step: it is named, and
                    // what it holds (a temporary) goes with it here.
                    tellCaughtException(entry.first.path);
                    goOn = true;
                }
            }
            lock.lock();
            ++due_;
            if (!goOn) {
                stop();
            } else if (windowHeld_.exchange(false)) {
                std::lock_guard waitingLock(mutex_);  // the window has moved on
                wakeOneIfBehind();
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

    // Under mutex_. A taker held back by the window says so before it looks
    // at due_ again, and the consumer looks at what it said after moving
    // due_ on: one of the two sees the other's change.
    bool mayTake() {
        if (stopped_ || (waiting_.empty() && closed_)) return true;
        if (waiting_.empty()) return false;
        if (firstCanBeTaken()) return true;
        windowHeld_ = true;
        return firstCanBeTaken();
    }

    // Under doneMutex_: nothing more is handed on, taken or put.
    void stop() {
        stopped_ = true;
        for (std::optional<std::pair<WalkedPath, Result>>& entry : finished_) entry.reset();
        std::lock_guard waitingLock(mutex_);
        wakeAll();
        forRoom_.notify_all();
    }

    // Under mutex_: sleeps until woken or until recheck has passed.
    void sleep(Taker& taker, std::unique_lock<std::mutex>& lock) {
        taker.asleep_ = true;
        sleepers_.push_back(&taker);
        taker.woken_.wait_for(lock, recheck);
        if (taker.asleep_) {  // not woken: off the list
            taker.asleep_ = false;
            sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), &taker));
        }
    }

    // Under mutex_.
    void wakeOne() {
        if (sleepers_.empty()) return;
        Taker* taker = sleepers_.back();  // the last to sleep, the likeliest to be on a processor still
        sleepers_.pop_back();
        taker->asleep_ = false;
        taker->woken_.notify_all();
    }

    // Under mutex_: wakes a sleeper when the steps that can be taken
    // outnumber the takers awake, which come back for them by themselves.
    void wakeOneIfBehind() {
        if (!firstCanBeTaken()) return;
        const std::size_t takeable = std::min(waiting_.size(), due_ + window_ - waiting_.front().first);
        if (takeable > takers_ - sleepers_.size()) wakeOne();
    }

    // Under mutex_.
    void wakeAll() {
        while (!sleepers_.empty()) wakeOne();
    }

    bool firstCanBeTaken() const { return !waiting_.empty() && waiting_.front().first < due_ + window_; }

    const std::size_t window_;
    std::atomic<bool> stopped_ = false;  // set under doneMutex_, read under either
    std::atomic<std::size_t> due_ = 0;   // moved on under doneMutex_, read under either
    std::atomic<bool> windowHeld_ = false;

    std::mutex mutex_;                 // the walk's and the takers'
    std::condition_variable forRoom_;  // the walk
    std::size_t takers_ = 0;           // threads that take
    std::vector<Taker*> sleepers_;     // takers asleep, not yet woken
    std::deque<std::pair<std::size_t, WalkedPath>> waiting_;
    std::size_t found_ = 0;
    bool closed_ = false;

    std::mutex doneMutex_;  // the finished results'
    // Results finished and not yet handed on, at their index modulo the
    // window: a step is taken only within the window from the one due.
    std::vector<std::optional<std::pair<WalkedPath, Result>>> finished_;
    bool handingOn_ = false;
};

// Closes a hand-out however the walk ends, so that its takers finish.
template <typename Result>
class ClosesHandOut {
public:
    explicit ClosesHandOut(HandOut<Result>& handOut) : handOut_(handOut) {}
    ~ClosesHandOut() { handOut_.close(); }
    ClosesHandOut(const ClosesHandOut&) = delete;
    ClosesHandOut& operator=(const ClosesHandOut&) = delete;

private:
    HandOut<Result>& handOut_;
};

}  // namespace ordered

}  // namespace morv
