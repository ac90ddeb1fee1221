#include "commands/replace_names.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/batch_steps.h"
#include "commands/group_publisher.h"
#include "commands/mesh_name_edit.h"
#include "commands/mesh_queue.h"
#include "commands/mesh_walk.h"
#include "commands/worker_threads.h"
#include "messages/console.h"

namespace morv {
namespace {

// Meshes found but not yet taken, at most.
constexpr std::size_t queueCapacity = 4096;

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

void checkMeshes(MeshQueue& queue, const ReplaceOptions& options, ReplaceReport& report) {
    while (std::optional<MeshWork> work = queue.take()) {
        HeldMessages messages;
        ChangeLines changes;
        const MeshEditOutcome outcome = guardedReplace(work->mesh, options, nullptr, messages, changes);
        report.meshFinished(work->mesh, outcome, messages, changes);
    }
}

// A mesh whose names changed goes to the publisher with its new file; one
// that failed too, so that meshes are told in the order they were taken.
void replaceInMeshes(MeshQueue& queue, const ReplaceOptions& options, GroupPublisher& publisher, ReplaceReport& report,
                     const BackupPlan& plan, const BackupFolder* backups) {
    while (std::optional<MeshWork> work = queue.take()) {
        PendingMesh mesh;
        mesh.path = work->mesh;
        mesh.backupName = backupNameOf(*work, plan, backups);
        const MeshEditOutcome outcome =
            guardedReplace(work->mesh, options, mesh.deferred.get(), mesh.messages, mesh.changes);
        if (outcome == MeshEditOutcome::Unchanged) {
            report.meshFinished(work->mesh, outcome, mesh.messages, mesh.changes);
            continue;
        }
        mesh.state = outcome == MeshEditOutcome::Changed ? PendingMesh::State::Waiting : PendingMesh::State::Failed;
        publisher.handIn(std::move(mesh));
    }
}

void tellPublished(ReplaceReport& report, const PendingMesh& mesh) {
    report.meshFinished(mesh.path,
                        mesh.state == PendingMesh::State::Done ? MeshEditOutcome::Changed : MeshEditOutcome::Failed,
                        mesh.messages, mesh.changes);
}

}  // namespace

// As the batch does it: fewer threads when the system cannot start them
// all, and an exception out of the walk (memory) ends the hand-out but not
// the meshes taken, whose temporaries are removed or published.
ReplaceResult runReplaceNames(const ReplaceOptions& options) {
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
    MeshQueue queue(queueCapacity);
    return runToItsEnd(report, options.commandWord, ReplaceResult::NothingChangedOrFailed, [&] {
        std::optional<GroupPublisher> publisher;
        const auto tell = [&report](const PendingMesh& mesh) { tellPublished(report, mesh); };
        if (!options.dryRun && !startPublisher(publisher, tell, options.threads, options.commandWord, backupFolder))
            return WalkEnd::NotStarted;
        std::vector<std::jthread> workers = startWorkers(
            options.threads,
            [&] {
                if (publisher) {
                    replaceInMeshes(queue, options, *publisher, report, plan, backupFolder);
                } else {
                    checkMeshes(queue, options, report);
                }
            },
            options.commandWord);
        const ClosesQueue closes(queue);  // before the workers are joined, on every path
        if (workers.empty()) return WalkEnd::NotStarted;
        const MeshWalkCalls calls{
            [&](const FoundMesh& mesh) {
                // no text: the names are changed in the mesh
                return handOut(queue, MeshWork{mesh.path, {}, mesh.belowFolder}, report);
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
    return runReplaceNames(options);
}

}  // namespace morv
