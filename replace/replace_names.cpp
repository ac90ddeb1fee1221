#include "replace/replace_names.h"
#include "common/archive_source.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/batch.h"
#include "engine/batch_run.h"
#include "engine/batch_steps.h"
#include "engine/mesh_walk.h"
#include "messages/console.h"
#include "replace/mesh_name_edit.h"
#include "safewrite/interrupt.h"

namespace morv {
namespace {

// One mesh's edit: its new file into mesh.deferred, or (a dry run) only
// checked.
MeshOutcome replaceInMesh(const WalkedPath& step, PendingMesh& mesh, const ReplaceOptions& options,
                          const BackupPlan& plan, const BackupFolder* backups) {
    DeferredPublish* const deferred = options.dryRun ? nullptr : mesh.deferred.get();
    if (deferred) mesh.backupName = backupNameOf(step.below, plan, backups);
    if (options.edit) return editNamesInMesh(step.path.c_str(), options.edit, deferred, mesh.changes);
    return replaceNamesInMesh(step.path.c_str(), options.replacement, deferred, mesh.changes);
}

}  // namespace

// As the batch does it (runMeshes): fewer threads when the system cannot
// start them all, every mesh told in walk order at any -j, and an exception
// out of the walk (memory) ends the hand-out but not the meshes taken,
// whose temporaries are removed or published.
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
    ReplaceReport report(options.quiet,
                         options.wording.summary ? options.wording : replaceNamesWording(options.dryRun));
    const MeshRun run{threads, options.commandWord, !options.dryRun, backups ? &*backups : nullptr};
    return runToItsEnd(report, options.commandWord, ReplaceResult::NothingChangedOrFailed, [&] {
        return runMeshes(
            run,
            [&](const WalkedPath& step, PendingMesh& mesh) {
                return replaceInMesh(step, mesh, options, plan, run.backups);
            },
            [&report](const PendingMesh& mesh) {
                report.meshFinished(mesh.path, mesh.state, mesh.messages, mesh.changes);
            },
            [&](const auto& put) {
                const MeshWalkCalls calls{
                    [&](const FoundMesh& mesh) {
                        if (interrupt::requested() || !put({mesh.path, false, {}, mesh.belowFolder})) return false;
                        report.meshFound();
                        return true;
                    },
                    [&](const std::string& path, std::string_view reason) { report.pathNotRead(path, reason); },
                };
                walkMeshes(options.paths, calls);
            });
    });
}

ReplaceResult runReplaceNamesCommand(const ReplaceOptions& options) {
    if (refuseArchives(options.paths)) return ReplaceResult::UnusableCommandLine;
    return caughtAtTheEdge(options.commandWord, ReplaceResult::NothingChangedOrFailed,
                           [&] { return runReplaceNames(options); });
}

}  // namespace morv
