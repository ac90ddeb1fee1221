// The queue once an interrupt came in (a real SIGINT, in a forked copy of
// the test process, as the handler is the whole process's): the walk's put
// is refused with room to spare, a taker gets nothing though meshes wait,
// and one that waits on a full or an empty queue returns within its look.
#include <gtest/gtest.h>

#include <signal.h>

#include <optional>
#include <thread>

#include "engine/mesh_queue.h"
#include "safewrite/interrupt.h"
#include "tests/support/process.h"

namespace morv {
namespace {

enum ChildFailure { PutTaken = 3, MeshGiven, WaitingPutTaken, WaitingTakeGiven, Requested };

TEST(MeshQueueInterrupted, RefusesPutsAndGivesNothingAndLetsTheWaitingGo) {
    const int status = testing::runInChild([] {
        interrupt::install(interrupt::Response::FinishWork);
        MeshQueue full(1);
        MeshQueue empty(4);
        MeshQueue waiting(4);
        if (!full.put({"a", "a.txt"}) || !waiting.put({"b", "b.txt"})) return int{Requested};
        bool putAfter = true;
        bool gotAfter = true;
        std::jthread walker([&] { putAfter = full.put({"c", "c.txt"}); });  // waits for room
        std::jthread worker([&] { gotAfter = empty.take().has_value(); });  // waits for a mesh
        raise(SIGINT);
        walker.join();
        worker.join();
        if (putAfter) return int{WaitingPutTaken};
        if (gotAfter) return int{WaitingTakeGiven};
        if (waiting.put({"d", "d.txt"})) return int{PutTaken};
        if (waiting.take().has_value()) return int{MeshGiven};
        return 0;
    });
    EXPECT_EQ(status, 0) << "see ChildFailure";
}

}  // namespace
}  // namespace morv
