#include "replace/replace_names.h"
#include "common/archive_source.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/batch.h"
#include "engine/batch_steps.h"
#include "engine/group_publisher.h"
#include "engine/mesh_walk.h"
#include "engine/ordered_mesh_walk.h"
#include "engine/worker_threads.h"
#include "messages/console.h"
#include "replace/mesh_name_edit.h"
#include "safewrite/interrupt.h"

namespace morv {
namespace {

// A mesh whose work threw (memory ran out) fails by itself.
MeshEditOutcome guardedReplace(const std::string& path, const ReplaceOptions& options, DeferredPublish* deferred,
                               HeldMessages& messages, ChangeLines& changes) {
    MessageCapture capture(messages);
    try {
        if (options.edit) return editNamesInMesh(path.c_str(), options.edit, deferred, changes);
        return replaceNamesInMesh(path.c_str(), options.replacement, deferred, changes);
    } catch (...) {
        changes.clear();
        tellCaughtException(path);
        return MeshEditOutcome::Failed;
    }
}

// One mesh's work, handed on in walk order. A mesh taken after an
// interrupt is not started.
struct ReplacedMesh {
    bool started = false;
    MeshEditOutcome outcome = MeshEditOutcome::Unchanged;
    PendingMesh mesh;
};

ReplacedMesh replaceInMesh(const WalkedPath& step, const ReplaceOptions& options, bool dryRun, const BackupPlan& plan,
                           const BackupFolder* backups) {
    ReplacedMesh done;
    if (interrupt::requested()) return done;
    done.started = true;
    PendingMesh& mesh = done.mesh;
    mesh.path = step.path;
    if (!dryRun) mesh.backupName = backupNameOf(MeshWork{step.path, {}, step.below}, plan, backups);
    done.outcome =
        guardedReplace(step.path, options, dryRun ? nullptr : mesh.deferred.get(), mesh.messages, mesh.changes);
    return done;
}

// In walk order: a mesh whose names changed goes to the publisher with its
// new file, one that failed too (the publisher tells them in the order they
// come); an unchanged mesh, and every mesh of a dry run, is told at once.
void handOnInWalkOrder(ReplacedMesh& done, GroupPublisher* publisher, ReplaceReport& report) {
    if (!done.started) return;
    PendingMesh& mesh = done.mesh;
    if (!publisher || done.outcome == MeshEditOutcome::Unchanged) {
        report.meshFinished(mesh.path, done.outcome, mesh.messages, mesh.changes);
        return;
    }
    mesh.state = done.outcome == MeshEditOutcome::Changed ? PendingMesh::State::Waiting : PendingMesh::State::Failed;
    publisher->handIn(std::move(mesh));
}

void tellPublished(ReplaceReport& report, const PendingMesh& mesh) {
    report.meshFinished(mesh.path,
                        mesh.state == PendingMesh::State::Done ? MeshEditOutcome::Changed : MeshEditOutcome::Failed,
                        mesh.messages, mesh.changes);
}

}  // namespace

// As the batch does it: fewer threads when the system cannot start them
// all, and an exception out of the walk (memory) ends the hand-out but not
// the meshes taken, whose temporaries are removed or published. The meshes
// are worked on by every thread and told in walk order (ordered::HandOut),
// so that the output is the same at any -j.
ReplaceResult runReplaceNames(const ReplaceOptions& options) {
    const unsigned threads = workersWithinOpenFileLimit(options.threads, options.commandWord);
    if (threads == 0) return ReplaceResult::NothingChangedOrFailed;
    BackupPlan plan;
    std::optional<BackupFolder> backups;
    if (options.backup) {
        switch (
            startBackup(*options.backup, options.paths, nullptr, options.dryRun, options.commandWord, plan, backups)) {
        case BackupStart::Usable: break;
        case BackupStart::Refused: return ReplaceResult::UnusableCommandLine;
        case BackupStart::NotOpened: return ReplaceResult::NothingChangedOrFailed;
        }
    }
    BackupFolder* const backupFolder = backups ? &*backups : nullptr;
    ReplaceReport report(options.quiet,
                         options.wording.summary ? options.wording : replaceNamesWording(options.dryRun));
    ordered::HandOut<ReplacedMesh> handOut((options.dryRun ? ordered::aheadPerThread : publishedAheadPerThread) *
                                           threads);
    return runToItsEnd(report, options.commandWord, ReplaceResult::NothingChangedOrFailed, [&] {
        std::optional<GroupPublisher> publisher;
        const auto tell = [&report](const PendingMesh& mesh) { tellPublished(report, mesh); };
        if (!options.dryRun && !startPublisher(publisher, tell, threads, options.commandWord, backupFolder))
            return WalkEnd::NotStarted;
        GroupPublisher* const publishTo = publisher ? &*publisher : nullptr;
        auto consume = [&](const WalkedPath&, ReplacedMesh& done) {
            handOnInWalkOrder(done, publishTo, report);
            return true;
        };
        std::vector<std::jthread> workers = startWorkers(
            threads,
            [&] {
                ordered::HandOut<ReplacedMesh>::Taker taker(handOut);
                std::size_t index = 0;
                WalkedPath step;
                while (handOut.take(taker, index, step)) {
                    ReplacedMesh done = replaceInMesh(step, options, options.dryRun, plan, backupFolder);
                    handOut.finish(index, std::move(step), std::move(done), consume);
                }
            },
            options.commandWord);
        const ordered::ClosesHandOut closes(handOut);  // before the workers are joined, on every path
        if (workers.empty()) return WalkEnd::NotStarted;
        const MeshWalkCalls calls{
            [&](const FoundMesh& mesh) {
                if (interrupt::requested() || !handOut.put({mesh.path, false, {}, mesh.belowFolder})) return false;
                report.meshFound();
                return true;
            },
            [&](const std::string& path, std::string_view reason) { report.pathNotRead(path, reason); },
        };
        return walkGuarded(options.paths, calls, options.commandWord);
    });
}

ReplaceResult runReplaceNamesCommand(int argc, char** argv) {
    ReplaceOptions options;
    if (parseReplaceCommandLine(argc, argv, options) != ReplaceCommandLine::Usable)
        return ReplaceResult::UnusableCommandLine;
    if (refuseArchives(options.paths)) return ReplaceResult::UnusableCommandLine;
    return caughtAtTheEdge(options.commandWord, ReplaceResult::NothingChangedOrFailed,
                           [&] { return runReplaceNames(options); });
}

}  // namespace morv
