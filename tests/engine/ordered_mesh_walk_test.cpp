// The report commands' hand-out: whatever order the threads finish in, the
// consumer gets every step of the walk once, one at a time, in the walk's
// own order (a path not read in its place, never worked on); no mesh is
// worked on more than the window ahead of the one due; and a consumer that
// stops ends the work and the walk.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/batch_run.h"
#include "engine/mesh_walk.h"
#include "engine/ordered_mesh_walk.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::TempDir;

// Meshes in a folder and a subfolder (enough to go round the window many
// times at every thread count), and a path given that does not exist.
class OrderedWalk : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.path() / "mods" / "sub");
        for (int i = 0; i < 1500; ++i) {
            std::string name = i % 3 == 0 ? "mods/sub/m" : "mods/m";
            name.append(std::to_string(i)).append(".staticMesh");
            testing::writeText(dir_.file(name), "");
        }
        paths_ = {dir_.file("mods"), dir_.file("missing.staticMesh"), dir_.file("mods/m1.staticMesh")};
        // The order to expect, from the walk itself on one thread.
        const MeshWalkCalls calls{
            [&](const FoundMesh& mesh) {
                expected_.push_back(mesh.path);
                return true;
            },
            [&](const std::string& path, std::string_view) { expected_.push_back("not read: " + path); },
        };
        walkMeshes(paths_, calls);
        for (std::size_t i = 0; i < expected_.size(); ++i) position_[expected_[i]] = i;
    }

    // Up to about 0.2 ms of work, different for each mesh, so that the
    // threads finish out of turn; and now and then a mesh that takes 20 ms,
    // while the other threads run on up to the window.
    void workAWhileFor(const std::string& path) const {
        const bool slow = position_.at(path) % 250 == 7;
        std::this_thread::sleep_for(slow ? std::chrono::microseconds(20000)
                                         : std::chrono::microseconds(std::hash<std::string>{}(path) % 200));
    }

    TempDir dir_;
    std::vector<std::string> paths_;
    std::vector<std::string> expected_;
    std::unordered_map<std::string, std::size_t> position_;
};

TEST_P(OrderedWalk, HandsEveryStepOnOnceInWalkOrderWithinTheWindow) {
    const unsigned threads = GetParam();
    const std::size_t window = ordered::aheadPerThread * threads;
    std::atomic<std::size_t> consumed{0};
    std::atomic<std::size_t> furthestAhead{0};
    std::mutex workedLock;
    std::vector<std::string> worked;
    const auto work = [&](const std::string& path) {
        const std::size_t ahead = position_.at(path) - consumed.load();
        for (std::size_t seen = furthestAhead.load();
             ahead > seen && !furthestAhead.compare_exchange_weak(seen, ahead);) {
        }
        workAWhileFor(path);
        std::lock_guard lock(workedLock);
        worked.push_back(path);
        return path;
    };
    std::vector<std::string> handedOn;
    const auto consume = [&](const WalkedPath& step, const std::string& result) {
        handedOn.push_back(step.notRead ? "not read: " + step.path : result);
        ++consumed;
        return true;
    };
    forEachMeshInWalkOrder<std::string>(paths_, threads, "-listMaterials", work, consume);

    ASSERT_EQ(expected_.size(), 1501u);  // each file once (m1 given again is not), and the missing path
    EXPECT_EQ(handedOn, expected_);
    EXPECT_EQ(worked.size(), expected_.size() - 1) << "each mesh worked on once, the missing path never";
    EXPECT_LT(furthestAhead.load(), window);
}

TEST_P(OrderedWalk, AConsumerThatStopsEndsTheWorkAndTheWalk) {
    const unsigned threads = GetParam();
    const std::size_t window = ordered::aheadPerThread * threads;
    constexpr std::size_t stopAt = 100;
    std::atomic<std::size_t> worked{0};
    const auto work = [&](const std::string& path) {
        ++worked;
        workAWhileFor(path);
        return 0;
    };
    std::size_t handedOn = 0;
    const auto consume = [&](const WalkedPath&, int) { return ++handedOn < stopAt; };
    forEachMeshInWalkOrder<int>(paths_, threads, "-listMaterials", work, consume);

    EXPECT_EQ(handedOn, stopAt);
    // Nothing is taken past the window from the step where it stopped.
    EXPECT_LE(worked.load(), stopAt + window);
}

INSTANTIATE_TEST_SUITE_P(Threads, OrderedWalk, ::testing::Values(1u, 3u, 16u));

}  // namespace
}  // namespace morv
