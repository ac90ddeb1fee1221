/*
 * Hands meshes over in the order they were put, through a deque under one mutex; both waits wake
 * regularly to look for an interrupt.
 */
#include "engine/mesh_queue.h"

#include <chrono>

#include "safewrite/interrupt.h"

namespace morv {
namespace {

constexpr std::chrono::milliseconds interruptCheck{50};

}  // namespace

bool MeshQueue::put(MeshWork work) {
    std::unique_lock lock(mutex_);
    while (paths_.size() >= capacity_) {
        if (interrupt::requested()) return false;
        changed_.wait_for(lock, interruptCheck);
    }
    if (interrupt::requested()) return false;
    paths_.push_back(std::move(work));
    changed_.notify_one();
    return true;
}

void MeshQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

std::optional<MeshWork> MeshQueue::take() {
    std::unique_lock lock(mutex_);
    while (true) {
        if (interrupt::requested()) return std::nullopt;
        if (!paths_.empty()) break;
        // Looked at only when nothing is left, so meshes put before close() are still taken.
        if (closed_) return std::nullopt;
        changed_.wait_for(lock, interruptCheck);
    }
    MeshWork work = std::move(paths_.front());
    paths_.pop_front();
    // Walk and workers wait on the same condition: a single wake could reach a worker instead of
    // the walk.
    changed_.notify_all();
    return work;
}

}  // namespace morv
