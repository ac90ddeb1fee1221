// The one runner of the batch commands: the steps a command puts (a walk's
// meshes, a backup manifest's lines) are worked on by several workers and
// handed on one at a time in the order they were put (ordered::HandOut), so
// that a command prints the same bytes at any -j; a mesh's work holds its
// messages and fails alone when memory runs out in it; the meshes a command
// writes go through one group publisher.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/mesh_outcome.h"
#include "engine/batch.h"
#include "engine/batch_steps.h"
#include "engine/group_publisher.h"
#include "engine/limit_retry.h"
#include "engine/ordered_mesh_walk.h"
#include "engine/worker_threads.h"
#include "messages/console.h"
#include "safewrite/interrupt.h"

namespace morv {

// Runs feed(put), where put(WalkedPath) hands a step to up to threads
// workers and returns false once the run takes no more (feed should then
// end); work(step) gives each step's Result on a worker (should it throw,
// the step is named with the exception and finished with a default
// Result), and consume(step, result) is called for each, one call at a
// time, in the order put (see HandOut::finish); window bounds the results
// finished ahead of the one due. Returns Finished when feed went through,
// Stopped after the exception's message when one (memory ran out) ended it
// (the steps put are still done), NotStarted after the detail "no thread
// started" when not one worker could start. Every worker is joined on
// return.
template <typename Result, typename Work, typename Consume, typename Feed>
WalkEnd runInOrder(unsigned threads, std::size_t window, std::string_view commandWord, Work work, Consume consume,
                   Feed feed) {
    ordered::HandOut<Result> handOut(window);
    std::vector<std::jthread> workers = startWorkers(
        threads,
        [&] {
            typename ordered::HandOut<Result>::Taker taker(handOut);
            std::size_t index = 0;
            WalkedPath step;
            while (handOut.take(taker, index, step)) {
                // Every step taken is finished, so that the hand-out goes on:
                // one whose work threw (memory ran out) is named here.
                Result result{};
                try {
                    result = work(step);
                } catch (...) {
                    tellCaughtException(step.path);
                }
                handOut.finish(index, std::move(step), std::move(result), consume);
            }
        },
        commandWord);
    const ordered::ClosesHandOut closes(handOut);  // before the workers are joined, on every path
    if (workers.empty()) return WalkEnd::NotStarted;
    try {
        feed([&handOut](WalkedPath step) { return handOut.put(std::move(step)); });
        return WalkEnd::Finished;
    } catch (...) {
        tellCaughtException(commandWord);
        return WalkEnd::Stopped;
    }
}

// Walks paths as the batch commands do (walkMeshes) and calls work(meshPath)
// for every mesh on up to threads workers (runInOrder), then
// consume(step, result) for every step of the walk, one call at a time and
// in walk order (a path not read gets a default Result, work is not called
// for it). A work that also takes an ArchiveMemberRef is given the member
// for a step inside an archive (a null one otherwise); consume returns
// false to stop the walk and the work early. work must not throw. Results
// as runInOrder's, its details after commandWord.
template <typename Result, typename Work, typename Consume>
WalkEnd forEachMeshInWalkOrder(const std::vector<std::string>& paths, unsigned threads, std::string_view commandWord,
                               Work work, Consume consume) {
    const auto workOn = [&](const WalkedPath& step) {
        Result result{};
        if constexpr (std::is_invocable_v<Work&, const std::string&, const ArchiveMemberRef&>) {
            if (!step.notRead) result = work(step.path, step.member);
        } else {
            if (!step.notRead) result = work(step.path);
        }
        return result;
    };
    return runInOrder<Result>(threads, ordered::aheadPerThread * threads, commandWord, workOn, consume,
                              [&](const auto& put) {
                                  const MeshWalkCalls calls{
                                      [&](const FoundMesh& mesh) {
                                          return put({mesh.path, false, {}, {}, {}, mesh.member});
                                      },
                                      [&](const std::string& path, std::string_view reason) {
                                          put({path, true, std::string(reason)});
                                      },
                                  };
                                  walkMeshes(paths, calls);
                              });
}

// One mesh's result, handed on in turn: its outcome in mesh.state, its
// messages, and for one that is Waiting its new file. A mesh taken after
// an interrupt is not started, and not told.
struct WorkedMesh {
    bool started = false;
    std::optional<PendingMesh> mesh;  // none when memory ran out before it could hold the mesh's messages
};

// A batch command's run over meshes.
struct MeshRun {
    unsigned threads = 1;
    std::string_view commandWord;
    bool publishes = false;           // it writes meshes: every mesh goes through a group publisher
    BackupFolder* backups = nullptr;  // --backup: where the publisher keeps each mesh's old bytes
};

// One mesh's work, the one place a batch command holds a mesh's messages
// and catches what its work throws: a step that carries a reason fails
// with it as its detail, unworked; memory that runs out in work fails that
// mesh alone ("ERROR! Out of memory!" after its messages so far), and its
// new file, if begun, goes.
template <typename Work>
WorkedMesh workOnMesh(const WalkedPath& step, Work& work) {
    WorkedMesh result;
    if (interrupt::requested()) return result;
    result.started = true;
    try {
        PendingMesh& mesh = result.mesh.emplace();
        mesh.path = step.path;
        MessageCapture capture(mesh.messages);
        if (!step.reason.empty()) {
            detailMessage(step.path, step.reason);
            mesh.state = MeshOutcome::Failed;
            return result;
        }
        try {
            mesh.state = work(step, mesh);
        } catch (...) {
            mesh.deferred.reset();  // removes a temporary begun
            mesh.changes.clear();
            tellCaughtException(step.path);
            mesh.state = MeshOutcome::Failed;
        }
    } catch (...) {  // memory ran out before the mesh's messages could be held: it is named now
        result.mesh.reset();
        tellCaughtException(step.path);
    }
    return result;
}

// Runs a batch command's meshes: feed puts them (as runInOrder's feed);
// work(step, mesh) does each on a worker, filling mesh (its new file in
// mesh.deferred, its change lines) and returning its outcome (Waiting for a
// new file to publish), under workOnMesh; tell(mesh) tells each in the
// order put: through the publisher (which publishes those Waiting first,
// and tells them Done or Failed) when run publishes, at once otherwise. A
// mesh whose work failed on the open-files limit is worked on once more,
// alone (LimitRetry).
// Results as runInOrder's; NotStarted also after the detail when the
// publisher could not start.
template <typename Work, typename Tell, typename Feed>
WalkEnd runMeshes(const MeshRun& run, Work work, Tell tell, Feed feed) {
    std::optional<GroupPublisher> publisher;
    if (run.publishes && !startPublisher(publisher, tell, run.threads, run.commandWord, run.backups))
        return WalkEnd::NotStarted;
    const std::size_t window = (run.publishes ? publishedAheadPerThread : ordered::aheadPerThread) * run.threads;
    const auto consume = [&](const WalkedPath& step, WorkedMesh& result) {
        if (!result.started) return true;
        if (!result.mesh) {  // its failure was told as it ran out: counted here, in its turn
            result.mesh.emplace();
            result.mesh->path = step.path;
            result.mesh->state = MeshOutcome::Failed;
        }
        if (publisher) {
            publisher->handIn(std::move(*result.mesh));
        } else {
            tell(*result.mesh);
        }
        return true;
    };
    LimitRetry limitRetry;  // outlives the workers, which runInOrder joins
    const auto failed = [](const WorkedMesh& worked) {
        return worked.started && worked.mesh && worked.mesh->state == MeshOutcome::Failed;
    };
    return runInOrder<WorkedMesh>(
        run.threads, window, run.commandWord,
        [&](const WalkedPath& step) { return limitRetry.run([&] { return workOnMesh(step, work); }, failed); }, consume,
        feed);
}

}  // namespace morv
