/*
 * Puts kept copies back over the meshes a manifest names. The manifest is read and any new backup
 * planned before a mesh is touched; then worker threads prepare the meshes, handed out in manifest
 * order. Preparing locks the mesh, compares its digest with the two in its manifest line, and
 * copies the kept bytes into a new file. That file is left waiting for the publisher, and the
 * outcomes are told through one report.
 */
#include "engine/restore_meshes.h"
#include "common/archive_source.h"

#include <array>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "common/command_details.h"
#include "engine/batch_report.h"
#include "engine/batch_run.h"
#include "engine/batch_steps.h"
#include "messages/console.h"
#include "messages/detail_texts.h"
#include "messages/message_texts.h"
#include "messages/printable_name.h"
#include "model/ascii.h"
#include "platform/path_parts.h"
#include "platform/platform.h"
#include "safewrite/backup_folder.h"
#include "safewrite/content_digest.h"
#include "single/apply_material.h"

namespace morv {
namespace {

std::string withSeparator(std::string path) {
    // An empty path stays empty, since a separator alone would name the root; on POSIX "bak"
    // becomes "bak/" and "bak/" stays as it is.
    if (!path.empty() && !platform::isPathSeparator(path.back()))
        path += static_cast<char>(std::filesystem::path::preferred_separator);
    return path;
}

// The digest of the file at path now (links followed); nothing when there
// is none to read.
std::optional<ContentDigest> digestAt(const std::string& path) {
    platform::Folder folder;
    if (!platform::openFolder(directoryOf(path), folder)) return std::nullopt;
    const platform::NativeFile file = platform::openInFolder(folder, baseNameOf(path), platform::Access::Read);
    ContentDigest digest;
    if (!file.isOpen() || !digestOf(file, digest)) return std::nullopt;
    return digest;
}

MeshOutcome failed(const std::string& mesh, const std::string& detail) {
    detailMessage(mesh, detail);
    streamMessage(text::unableToUpdateMeshFile);
    return MeshOutcome::Failed;
}

// Everything before the publisher: the lock, the look at the mesh, and the
// kept bytes written into its new file, checked against the manifest.
MeshOutcome prepareRestore(const ManifestLine& line, const std::string& keptPath, const RestoreOptions& options,
                           DeferredPublish& deferred) {
    const std::string& mesh = line.mesh;
    ReplacementFile& file = deferred.file;
    deferred.waiting = false;
    // The lock comes before the digest, so that no other writer taking the same lock can change
    // the mesh between the comparison and the replacement.
    if (!file.lockTarget(mesh.c_str())) return failed(mesh, detail::ioFailure(file.failure()));
    const std::optional<ContentDigest> now = digestAt(mesh);
    // Compared first, even with force: a second restore of the same folder finds the kept bytes in
    // place and writes nothing.
    if (now && *now == line.keptBytes) return MeshOutcome::Unchanged;
    // A mesh that is missing or unreadable gives no digest, which counts as changed: without force
    // it is kept, with force the restore goes on.
    if (!options.force && !(now && *now == line.writtenBytes)) {
        detailMessage(mesh, detail::changedSinceBackup);
        return MeshOutcome::Kept;
    }
    // A dry run ends here, after the same lock and comparisons as a real run but before the kept
    // copy is opened, so it says nothing about that copy.
    if (options.dryRun) return MeshOutcome::WouldChange;
    platform::Folder keptFolder;
    platform::NativeFile kept;
    if (platform::openFolder(directoryOf(keptPath), keptFolder))
        kept = platform::openInFolder(keptFolder, baseNameOf(keptPath), platform::Access::Read);
    if (!kept.isOpen())
        return failed(mesh, detail::keptCopyNotRead(keptPath, {IoStep::Open, platform::lastSystemError()}));
    if (!file.begin(mesh.c_str(), ReplacementFile::Mode::Binary)) {
        formattedMessage(platform::isOpenFileLimit(file.failure().systemCode) ? text::couldNotCreateFileAtLimit
                                                                              : text::couldNotCreateFile,
                         printableName(mesh).c_str());
        detailMessage(mesh, detail::ioFailure(file.failure()));
        streamMessage(text::unableToUpdateMeshFile);
        return MeshOutcome::Failed;
    }
    ContentDigest copied;
    if (!copyWithDigest(kept, file.stream(), copied))
        return failed(mesh, detail::keptCopyNotRead(keptPath, {IoStep::Read, platform::lastSystemError()}));
    // The digest is taken while the bytes are copied, so it covers what was read for the new file;
    // a mismatch returns before finish, with waiting still false.
    if (copied != line.keptBytes) return failed(mesh, detail::keptCopyDiffers(keptPath));
    if (!file.finish(ReplacementFile::Durability::SyncedTogether)) {
        formattedMessage(text::unableToWriteData);
        return failed(mesh, detail::ioFailure(file.failure()));
    }
    // Set only once the new file is finished: each earlier return leaves it false, with nothing to
    // publish.
    deferred.waiting = true;
    return MeshOutcome::Waiting;
}

}  // namespace

BatchResult runRestoreMeshes(const RestoreOptions& options) {
    std::vector<ManifestLine> lines;
    IoFailure why;
    std::size_t badLine = 0;
    switch (readBackupManifest(options.folder, lines, why, badLine)) {
    case ManifestRead::Read: break;
    case ManifestRead::Missing: detailMessage(options.folder, detail::noBackupManifest); return BatchResult::Failed;
    case ManifestRead::Unreadable:
        detailMessage(options.commandWord, detail::manifestNotRead(options.folder, why));
        return BatchResult::Failed;
    case ManifestRead::Malformed:
        detailMessage(options.commandWord, detail::manifestMalformed(options.folder, badLine));
        return BatchResult::Failed;
    }
    const std::string folder = withSeparator(options.folder);
    BackupPlan plan;
    std::optional<BackupFolder> backups;
    if (options.backup) {
        std::vector<MeshToKeep> meshes;
        for (const ManifestLine& line : lines) meshes.push_back({line.mesh, line.kept});
        // The plan covers every mesh of the manifest and is made in a dry run too, so a refused
        // backup shows up there; the folder itself is opened only for a real run.
        if (!planBackupOf(*options.backup, meshes, options.commandWord, plan)) return BatchResult::UnusableCommandLine;
        if (!options.dryRun) {
            backups.emplace();
            if (!backups->open(options.backup->folder, why)) {
                detailMessage(options.commandWord, detail::backupNotOpened(options.backup->folder, why));
                return BatchResult::Failed;
            }
        }
    }
    BackupFolder* const backupFolder = backups ? &*backups : nullptr;
    BatchReport report(options.quiet ? ReportDetail::FailuresOnly : ReportDetail::EveryMesh,
                       options.dryRun ? BatchWrites::DryRun : BatchWrites::Yes, SummaryOf::Restore);
    const unsigned threads = workersWithinOpenFileLimit(options.threads, options.commandWord);
    if (threads == 0) return BatchResult::Failed;
    const MeshRun run{threads, options.commandWord, !options.dryRun, backupFolder};
    const auto work = [&](const WalkedPath& step, PendingMesh& mesh) {
        // Workers only read lines and plan, which stay unchanged from here on, so they share them
        // without a lock; entry is the index i put below.
        mesh.backupName = backupNameOf(step.below, plan, backupFolder);
        return prepareRestore(lines[step.entry], step.text, options, *mesh.deferred);
    };
    const auto tell = [&report](const PendingMesh& mesh) { report.meshFinished(mesh.path, mesh.state, mesh.messages); };
    // Every mesh goes through the hand-out in the manifest's order, so that
    // it is told in its turn.
    return runToItsEnd(report, options.commandWord, BatchResult::Failed, [&] {
        return runMeshes(run, work, tell, [&](const auto& put) {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // An interrupt or a refused put ends the hand-out. A mesh counts as found only
                // once put has accepted it: a refusal at i = 3 leaves 3 found.
                if (interrupt::requested() ||
                    !put({lines[i].mesh, false, {}, lines[i].kept, folder + lines[i].kept, {}, i}))
                    return;
                report.meshFound();
            }
        });
    });
}

BatchResult runRestoreMeshesCommand(const RestoreOptions& options) {
    if (refuseArchives({options.folder})) return BatchResult::UnusableCommandLine;
    return caughtAtTheEdge(options.commandWord, BatchResult::Failed, [&] { return runRestoreMeshes(options); });
}

}  // namespace morv
