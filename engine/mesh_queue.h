// The meshes found and not yet taken: the folder walk puts them in, the
// worker threads take them out. Bounded, so that a walk far ahead of the
// work holds no more than capacity paths.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "common/archive_member.h"

namespace morv {

// A mesh to do, and the path of its text.
struct MeshWork {
    std::string mesh;
    std::string text;
    std::string below{};        // its path below the folder it was found in (FoundMesh::belowFolder)
    std::size_t entry{};        // its place in a list the command holds (a backup manifest's lines)
    ArchiveMemberRef member{};  // for a member of an archive, named mesh
};

class MeshQueue {
public:
    explicit MeshQueue(std::size_t capacity) : capacity_(capacity) {}

    // Waits for room, then adds work. Returns false, without adding it,
    // once an interrupt came in (the wait looks for one a few times a second,
    // since a signal handler cannot wake it).
    bool put(MeshWork work);

    // No more meshes will be put.
    void close();

    // Waits for the next mesh. Returns nothing when the queue is closed and
    // empty, or once an interrupt came in.
    std::optional<MeshWork> take();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<MeshWork> paths_;
    std::size_t capacity_;
    bool closed_ = false;
};

// Closes the queue however the walk ends, so that the workers finish.
class ClosesQueue {
public:
    explicit ClosesQueue(MeshQueue& queue) : queue_(queue) {}
    ~ClosesQueue() { queue_.close(); }
    ClosesQueue(const ClosesQueue&) = delete;
    ClosesQueue& operator=(const ClosesQueue&) = delete;

private:
    MeshQueue& queue_;
};

}  // namespace morv
