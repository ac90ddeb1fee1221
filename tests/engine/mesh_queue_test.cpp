// The queue between the folder walk and the workers, with real threads: the
// order of the meshes, the bound that makes the walk wait, takers that wait
// for a mesh or the close, and every mesh taken once by many threads at once.
// (The interrupt's part is in mesh_queue_interrupt_posix_test.cpp.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/mesh_queue.h"

namespace morv {
namespace {

using namespace std::chrono_literals;

MeshWork work(const std::string& name) {
    const std::string mesh = std::string(name).append(".staticMesh");
    return {mesh, std::string(mesh).append(".txt")};
}

// What the queue gives until it gives nothing.
std::vector<std::string> takeAll(MeshQueue& queue) {
    std::vector<std::string> taken;
    while (const std::optional<MeshWork> w = queue.take()) taken.push_back(w->mesh);
    return taken;
}

TEST(MeshQueue, GivesTheMeshesInTheOrderPutWithTheirTextsThenNothingOnceClosed) {
    MeshQueue queue(8);
    for (const char* name : {"c", "a", "b"}) ASSERT_TRUE(queue.put(work(name)));
    queue.close();
    const std::optional<MeshWork> first = queue.take();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->mesh, "c.staticMesh");
    EXPECT_EQ(first->text, "c.staticMesh.txt");
    EXPECT_EQ(takeAll(queue), (std::vector<std::string>{"a.staticMesh", "b.staticMesh"}));
    EXPECT_FALSE(queue.take().has_value()) << "a closed, empty queue gives nothing every time";
}

// A full queue holds the walk back until a worker takes one; it never holds
// more than its capacity.
TEST(MeshQueue, PutWaitsWhileTheQueueIsFullUntilAMeshIsTaken) {
    MeshQueue queue(2);
    ASSERT_TRUE(queue.put(work("a")));
    ASSERT_TRUE(queue.put(work("b")));
    std::atomic<bool> putThird{false};
    std::jthread walker([&] {
        EXPECT_TRUE(queue.put(work("c")));
        putThird = true;
    });
    std::this_thread::sleep_for(200ms);  // time enough to see a put that does not wait
    EXPECT_FALSE(putThird) << "a full queue took a third mesh";
    const std::optional<MeshWork> taken = queue.take();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->mesh, "a.staticMesh");
    walker.join();
    EXPECT_TRUE(putThird);
    queue.close();
    EXPECT_EQ(takeAll(queue), (std::vector<std::string>{"b.staticMesh", "c.staticMesh"}));
}

// An idle worker waits for the next mesh, and every waiting worker is let go
// by the close.
TEST(MeshQueue, TakeWaitsForAMeshAndEveryWaitingTakerEndsAtTheClose) {
    MeshQueue queue(4);
    std::optional<MeshWork> got;
    std::atomic<bool> returned{false};
    std::jthread taker([&] {
        got = queue.take();
        returned = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(returned) << "take returned from an empty, open queue";
    ASSERT_TRUE(queue.put(work("a")));
    taker.join();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->mesh, "a.staticMesh");

    constexpr int takers = 4;
    std::atomic<int> ended{0};
    std::vector<std::jthread> idle;
    for (int i = 0; i < takers; ++i)
        idle.emplace_back([&] {
            EXPECT_FALSE(queue.take().has_value());
            ++ended;
        });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ended, 0) << "a taker ended before the close";
    queue.close();
    idle.clear();  // joins: each one was woken
    EXPECT_EQ(ended, takers);
}

// Several walkers and workers at once through a small queue: every mesh is
// taken exactly once, and each walker's meshes come out in its order.
TEST(MeshQueue, ManyThreadsTakeEveryMeshOnceInTheOrderEachWasPut) {
    constexpr int walkers = 3;
    constexpr int workers = 4;
    constexpr int perWalker = 2000;
    MeshQueue queue(8);
    std::vector<std::vector<std::string>> takenBy(workers);
    {
        std::vector<std::jthread> takers;
        for (int t = 0; t < workers; ++t)
            takers.emplace_back([&queue, &mine = takenBy[static_cast<std::size_t>(t)]] { mine = takeAll(queue); });
        {
            std::vector<std::jthread> putters;
            for (int w = 0; w < walkers; ++w)
                putters.emplace_back([&queue, w] {
                    for (int i = 0; i < perWalker; ++i)
                        EXPECT_TRUE(queue.put(work(std::to_string(w).append("_").append(std::to_string(i)))));
                });
        }  // every walker is done
        queue.close();
    }  // every worker is done
    std::vector<std::vector<int>> seen(walkers, std::vector<int>(perWalker, 0));
    for (const std::vector<std::string>& taken : takenBy) {
        std::vector<int> last(walkers, -1);  // per walker, the last of its meshes this worker took
        for (const std::string& mesh : taken) {
            const std::size_t cut = mesh.find('_');
            const int w = std::stoi(mesh.substr(0, cut));
            const int i = std::stoi(mesh.substr(cut + 1));
            ++seen[static_cast<std::size_t>(w)][static_cast<std::size_t>(i)];
            EXPECT_GT(i, last[static_cast<std::size_t>(w)]) << mesh << " came out before an earlier one";
            last[static_cast<std::size_t>(w)] = i;
        }
    }
    for (int w = 0; w < walkers; ++w)
        for (int i = 0; i < perWalker; ++i)
            ASSERT_EQ(seen[static_cast<std::size_t>(w)][static_cast<std::size_t>(i)], 1) << w << "_" << i;
}

}  // namespace
}  // namespace morv
