// The publisher of a batch's rewrites, with real files and real threads:
// every mesh handed in is reported once, in the order handed in, whether it
// was published, failed on the way or had nothing to change; a failed one's
// temporary goes and its mesh keeps its bytes; the destructor publishes what
// is still on its way; a hand-in waits while capacity meshes are not yet
// renamed; and many workers handing in at once lose or repeat none.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/command_result.h"
#include "engine/group_publisher.h"
#include "platform/file_calls.h"
#include "single/apply_material.h"
#include "single/get_material.h"
#include "tests/support/crate_edit.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using namespace std::chrono_literals;
using State = MeshOutcome;

struct Reported {
    std::string path;
    State state;
};

PendingMesh pendingOf(const std::string& path, State state) {
    PendingMesh mesh;
    mesh.path = path;
    mesh.state = state;
    return mesh;
}

// A crate mesh, what an edited text makes of it, and the texts that change
// it and that change nothing, in dir.
struct Crates {
    std::vector<std::uint8_t> oldMesh;
    std::vector<std::uint8_t> newMesh;
    std::string edited;
    std::string unedited;
};

Crates cratesIn(const testing::TempDir& dir) {
    Crates c;
    c.oldMesh = testing::buildMesh(testing::crateExample()).bytes;
    c.edited = dir.file("edited.txt");
    c.unedited = dir.file("unedited.txt");
    const std::string original = dir.file("original.staticMesh");
    testing::writeBytes(original, c.oldMesh);
    EXPECT_EQ(getMaterial(original.c_str(), c.edited.c_str()), CommandResult::Done);
    testing::editFirstShader(c.edited);
    EXPECT_EQ(applyMaterial(original.c_str(), c.edited.c_str()), CommandResult::Done);
    c.newMesh = testing::readBytes(original);
    EXPECT_NE(c.newMesh, c.oldMesh);
    testing::writeBytes(original, c.oldMesh);
    EXPECT_EQ(getMaterial(original.c_str(), c.unedited.c_str()), CommandResult::Done);
    return c;
}

// Puts the system's file calls back when a test that changed one ends.
struct RestoresCalls {
    ~RestoresCalls() { platform::fileCalls() = platform::systemFileCalls(); }
};

void expectNoTemporaryIn(const testing::TempDir& dir) {
    for (const std::string& name : dir.entries())
        EXPECT_EQ(name.find(".morv-"), std::string::npos) << "a temporary is left: " << name;
}

TEST(GroupPublisher, PublishesOrFailsEachMeshAndReportsEachOnceInTheOrderHandedIn) {
    testing::TempDir dir;
    const Crates crates = cratesIn(dir);
    const std::vector<std::uint8_t>& oldMesh = crates.oldMesh;
    const std::vector<std::uint8_t>& newMesh = crates.newMesh;

    // 40 meshes: enough for the renames to take helpers. Every tenth failed
    // on the way after its new file was written; every seventh had nothing
    // to change.
    constexpr int meshCount = 40;
    std::vector<Reported> handedIn;
    std::vector<Reported> reported;
    {
        GroupPublisher publisher([&](const PendingMesh& mesh) { reported.push_back({mesh.path, mesh.state}); }, 64, 4);
        for (int i = 0; i < meshCount; ++i) {
            const std::string path = dir.file(std::string("m").append(std::to_string(i)).append(".staticMesh"));
            testing::writeBytes(path, oldMesh);
            const bool unchanged = i % 7 == 3;
            PendingMesh mesh = pendingOf(path, State::Waiting);
            const MeshOutcome applied = applyMaterialDeferred(
                path.c_str(), (unchanged ? crates.unedited : crates.edited).c_str(), *mesh.deferred);
            ASSERT_EQ(applied, unchanged ? MeshOutcome::Unchanged : MeshOutcome::Waiting) << path;
            if (unchanged) mesh.state = State::Unchanged;
            if (i % 10 == 5) mesh.state = State::Failed;
            handedIn.push_back({path, mesh.state});
            publisher.handIn(std::move(mesh));
        }
    }  // publishes what is still on its way
    ASSERT_EQ(reported.size(), handedIn.size());
    for (std::size_t i = 0; i < handedIn.size(); ++i) {
        SCOPED_TRACE(handedIn[i].path);
        EXPECT_EQ(reported[i].path, handedIn[i].path) << "reported out of the order handed in";
        const State expected = handedIn[i].state == State::Waiting ? State::Done : handedIn[i].state;
        EXPECT_EQ(reported[i].state, expected);
        EXPECT_EQ(testing::readBytes(handedIn[i].path), expected == State::Done ? newMesh : oldMesh);
    }
    expectNoTemporaryIn(dir);
}

// A gate a step of the publisher waits at (a report, a rename), for the
// test to hold a group on its way.
class Gate {
public:
    void waitOpen() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Capacity bounds the meshes that hold a temporary: handed in and not yet
// renamed. The first mesh's rename is held at a gate (through the file
// calls' table), the second gathers behind it: a third waits for room until
// the rename goes on.
TEST(GroupPublisher, HandInWaitsWhileCapacityMeshesAreNotYetRenamed) {
    testing::TempDir dir;
    const Crates crates = cratesIn(dir);
    const RestoresCalls restores;
    static Gate gate;  // reached from a plain function of the table
    platform::fileCalls().renameInFolder = [](const platform::Folder& folder, const platform::NativeFile& file,
                                              const std::string& from, const std::string& to) {
        gate.waitOpen();
        return platform::systemFileCalls().renameInFolder(folder, file, from, to);
    };
    const std::string held = dir.file("held.staticMesh");
    testing::writeBytes(held, crates.oldMesh);
    std::vector<std::string> reported;
    std::atomic<bool> thirdIn{false};
    {
        GroupPublisher publisher([&](const PendingMesh& mesh) { reported.push_back(mesh.path); }, 2, 1);
        PendingMesh first = pendingOf(held, State::Waiting);
        ASSERT_EQ(applyMaterialDeferred(held.c_str(), crates.edited.c_str(), *first.deferred), MeshOutcome::Waiting);
        publisher.handIn(std::move(first));
        publisher.handIn(pendingOf("b", State::Failed));
        std::jthread worker([&] {
            publisher.handIn(pendingOf("c", State::Failed));
            thirdIn = true;
        });
        std::this_thread::sleep_for(200ms);  // time enough to see a hand-in that does not wait
        EXPECT_FALSE(thirdIn) << "a third mesh was taken with two not yet renamed";
        gate.open();
        worker.join();
        EXPECT_TRUE(thirdIn);
    }
    EXPECT_EQ(reported, (std::vector<std::string>{held, "b", "c"}));
    EXPECT_EQ(testing::readBytes(held), crates.newMesh);
    expectNoTemporaryIn(dir);
}

// Memory that runs out while a group is renamed fails the meshes it hits
// alone, on whichever thread renames them (a helper thread lets no exception
// out: one would end the process): the rest of the group is published. The
// rename of every "odd" mesh throws std::bad_alloc, through the file calls'
// table, since no limit of memory can aim at one step of one thread.
TEST(GroupPublisher, MemoryRunningOutInARenameFailsOnlyTheMeshesItHits) {
    testing::TempDir dir;
    const Crates crates = cratesIn(dir);
    const RestoresCalls restores;
    platform::fileCalls().renameInFolder = [](const platform::Folder& folder, const platform::NativeFile& file,
                                              const std::string& from, const std::string& to) {
        if (to.find("odd_") != std::string::npos) throw std::bad_alloc();
        return platform::systemFileCalls().renameInFolder(folder, file, from, to);
    };
    // A report (of a first mesh published alone) held at a gate while the
    // 40 are handed in, so that they are renamed as one group, by the
    // publisher and a helper.
    constexpr int meshCount = 40;
    Gate gate;
    std::atomic<bool> atGate{false};
    std::vector<Reported> reported;
    const std::string gatePath = dir.file("gate.staticMesh");
    testing::writeBytes(gatePath, crates.oldMesh);
    {
        GroupPublisher publisher(
            [&](const PendingMesh& mesh) {
                if (mesh.path == gatePath) {
                    atGate = true;
                    gate.waitOpen();
                }
                reported.push_back({mesh.path, mesh.state});
            },
            64, 4);
        PendingMesh first = pendingOf(gatePath, State::Waiting);
        EXPECT_EQ(applyMaterialDeferred(gatePath.c_str(), crates.edited.c_str(), *first.deferred),
                  MeshOutcome::Waiting);
        publisher.handIn(std::move(first));
        while (!atGate) std::this_thread::yield();
        for (int i = 0; i < meshCount; ++i) {
            const std::string path =
                dir.file(std::string(i % 2 == 0 ? "even_" : "odd_").append(std::to_string(i)).append(".staticMesh"));
            testing::writeBytes(path, crates.oldMesh);
            PendingMesh mesh = pendingOf(path, State::Waiting);
            EXPECT_EQ(applyMaterialDeferred(path.c_str(), crates.edited.c_str(), *mesh.deferred), MeshOutcome::Waiting);
            publisher.handIn(std::move(mesh));
        }
        gate.open();
    }
    ASSERT_EQ(reported.size(), meshCount + 1u);
    for (std::size_t i = 1; i < reported.size(); ++i) {
        const bool hit = reported[i].path.find("odd_") != std::string::npos;
        SCOPED_TRACE(reported[i].path);
        EXPECT_EQ(reported[i].state, hit ? State::Failed : State::Done);
        EXPECT_EQ(testing::readBytes(reported[i].path), hit ? crates.oldMesh : crates.newMesh);
    }
    expectNoTemporaryIn(dir);
}

// Workers hand in at once through a small capacity: every mesh is reported
// once, each worker's in its order, and never more than twice capacity are
// on their way (handed in and not yet reported: capacity not yet renamed,
// and those renamed that wait for a sync after their renames).
TEST(GroupPublisher, ManyWorkersHandingInAtOnceHaveEachMeshReportedOnce) {
    constexpr int workers = 8;
    constexpr int perWorker = 300;
    constexpr std::size_t capacity = 16;
    std::atomic<std::size_t> accepted{0};
    std::atomic<std::size_t> reportedCount{0};
    std::atomic<std::size_t> mostOnTheirWay{0};
    std::vector<std::vector<int>> reportedOf(workers);
    {
        GroupPublisher publisher(
            [&](const PendingMesh& mesh) {
                const std::size_t cut = mesh.path.find('_');
                reportedOf[std::stoul(mesh.path.substr(0, cut))].push_back(std::stoi(mesh.path.substr(cut + 1)));
                ++reportedCount;
            },
            capacity, 4);
        std::vector<std::jthread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                for (int i = 0; i < perWorker; ++i) {
                    const std::string path = std::to_string(w).append("_").append(std::to_string(i));
                    publisher.handIn(pendingOf(path, i % 2 == 0 ? State::Failed : State::Unchanged));
                    // At least this many are on their way: handed in, not yet
                    // reported (another worker's may be reported before it is
                    // counted here, making the count smaller, never larger).
                    const std::size_t in = ++accepted;
                    const std::size_t out = reportedCount.load();
                    const std::size_t onTheirWay = in > out ? in - out : 0;
                    std::size_t most = mostOnTheirWay.load();
                    while (onTheirWay > most && !mostOnTheirWay.compare_exchange_weak(most, onTheirWay)) {
                    }
                }
            });
    }
    EXPECT_LE(mostOnTheirWay.load(), 2 * capacity);
    for (int w = 0; w < workers; ++w) {
        std::vector<int> expected(perWorker);
        for (int i = 0; i < perWorker; ++i) expected[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(reportedOf[static_cast<std::size_t>(w)], expected) << "worker " << w;
    }
}

}  // namespace
}  // namespace morv
