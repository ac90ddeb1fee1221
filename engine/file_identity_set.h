// The files a walk has handed out, by identity, at little more than their
// bytes (24 a file; as a tree's nodes, 64 with their heap blocks: 5 MiB over
// 100,000 meshes). The identities sit in one sorted run, in blocks that
// never move as it grows; the latest few wait in a small tree and are merged
// into the run from its back, moving no more than the run's tail, once they
// are many.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <set>

#include "platform/files.h"

namespace morv {

class FileIdentitySet {
public:
    // latestMost: how many wait before they are merged (small in tests).
    explicit FileIdentitySet(std::size_t latestMost = 4096) : latestMost_(latestMost) {}

    bool contains(const platform::FileIdentity& identity) const {
        return latest_.contains(identity) || std::binary_search(run_.begin(), run_.end(), identity);
    }

    void insert(const platform::FileIdentity& identity) {
        if (contains(identity)) return;
        latest_.insert(identity);
        if (latest_.size() >= latestMost_) mergeLatest();
    }

private:
    // From the back: each of the latest, the largest first, goes after the
    // run's identities larger than it, which move up to make room.
    void mergeLatest() {
        const std::size_t old = run_.size();
        run_.resize(old + latest_.size());
        auto to = run_.end();
        auto oldEnd = run_.begin() + static_cast<std::ptrdiff_t>(old);
        for (auto latest = latest_.rbegin(); latest != latest_.rend(); ++latest) {
            while (oldEnd != run_.begin() && *latest < *(oldEnd - 1)) *--to = *--oldEnd;
            *--to = *latest;
        }
        latest_.clear();
    }

    std::size_t latestMost_;
    std::deque<platform::FileIdentity> run_;
    std::set<platform::FileIdentity> latest_;
};

}  // namespace morv
