#include "engine/restore_meshes.h"
#include "common/archive_source.h"

#include <array>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "common/command_details.h"
#include "engine/batch_report.h"
#include "engine/batch_steps.h"
#include "engine/command_line_options.h"
#include "engine/group_publisher.h"
#include "engine/mesh_queue.h"
#include "messages/console.h"
#include "messages/detail_texts.h"
#include "messages/message_texts.h"
#include "messages/printable_name.h"
#include "model/ascii.h"
#include "platform/path_parts.h"
#include "safewrite/backup_folder.h"
#include "safewrite/content_digest.h"
#include "single/apply_material.h"

namespace morv {
namespace {

constexpr std::size_t queueCapacity = 4096;

enum RestoreOption : std::size_t { Jobs, Quiet, DryRun, Force, Backup, BackupAppend };
constexpr std::array<OptionRule, 6> restoreOptions{{
    {"jJ", "jobs", true},
    {"q", "quiet", false},
    {"n", "dry-run", false},
    {"f", "force", false},
    {"", "backup", true},
    {"", "backup-append", false},
}};

std::string withSeparator(std::string path) {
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

enum class Step { Waiting, Unchanged, Kept, WouldChange, Failed };

Step failed(const std::string& mesh, const std::string& detail) {
    detailMessage(mesh, detail);
    streamMessage(text::unableToUpdateMeshFile);
    return Step::Failed;
}

// Everything before the publisher: the lock, the look at the mesh, and the
// kept bytes written into its new file, checked against the manifest.
Step prepareRestore(const ManifestLine& line, const std::string& keptPath, const RestoreOptions& options,
                    DeferredPublish& deferred) {
    const std::string& mesh = line.mesh;
    ReplacementFile& file = deferred.file;
    deferred.waiting = false;
    if (!file.lockTarget(mesh.c_str())) return failed(mesh, detail::ioFailure(file.failure()));
    const std::optional<ContentDigest> now = digestAt(mesh);
    if (now && *now == line.keptBytes) return Step::Unchanged;
    if (!options.force && !(now && *now == line.writtenBytes)) {
        detailMessage(mesh, detail::changedSinceBackup);
        return Step::Kept;
    }
    if (options.dryRun) return Step::WouldChange;
    platform::Folder keptFolder;
    platform::NativeFile kept;
    if (platform::openFolder(directoryOf(keptPath), keptFolder))
        kept = platform::openInFolder(keptFolder, baseNameOf(keptPath), platform::Access::Read);
    if (!kept.isOpen())
        return failed(mesh, detail::keptCopyNotRead(keptPath, {IoStep::Open, platform::lastSystemError()}));
    if (!file.begin(mesh.c_str(), ReplacementFile::Mode::Binary)) {
        formattedMessage(text::couldNotCreateFile, printableName(mesh).c_str());
        detailMessage(mesh, detail::ioFailure(file.failure()));
        streamMessage(text::unableToUpdateMeshFile);
        return Step::Failed;
    }
    ContentDigest copied;
    if (!copyWithDigest(kept, file.stream(), copied))
        return failed(mesh, detail::keptCopyNotRead(keptPath, {IoStep::Read, platform::lastSystemError()}));
    if (copied != line.keptBytes) return failed(mesh, detail::keptCopyDiffers(keptPath));
    if (!file.finish(ReplacementFile::Durability::SyncedTogether)) {
        formattedMessage(text::unableToWriteData);
        return failed(mesh, detail::ioFailure(file.failure()));
    }
    deferred.waiting = true;
    return Step::Waiting;
}

MeshOutcome outcomeOf(Step step) {
    switch (step) {
    case Step::Unchanged: return MeshOutcome::Unchanged;
    case Step::Kept: return MeshOutcome::Kept;
    case Step::WouldChange: return MeshOutcome::WouldChange;
    case Step::Waiting:
    case Step::Failed: return MeshOutcome::Failed;
    }
    return MeshOutcome::Failed;
}

PendingMesh::State stateOf(Step step) {
    switch (step) {
    case Step::Waiting: return PendingMesh::State::Waiting;
    case Step::Unchanged: return PendingMesh::State::Unchanged;
    case Step::Kept: return PendingMesh::State::Kept;
    case Step::WouldChange:
    case Step::Failed: return PendingMesh::State::Failed;
    }
    return PendingMesh::State::Failed;
}

// A mesh to restore goes to the publisher with its new file, and every
// other too, so that they are told in the manifest's order; a dry run's are
// told at once.
void restoreMeshes(MeshQueue& queue, const std::vector<ManifestLine>& lines, const RestoreOptions& options,
                   GroupPublisher* publisher, BatchReport& report, const BackupPlan& plan,
                   const BackupFolder* backups) {
    while (std::optional<MeshWork> work = queue.take()) {
        PendingMesh mesh;
        mesh.path = work->mesh;
        mesh.backupName = backupNameOf(*work, plan, backups);
        Step step = Step::Failed;
        {
            MessageCapture capture(mesh.messages);
            try {
                step = prepareRestore(lines[work->entry], work->text, options, *mesh.deferred);
            } catch (...) {
                tellCaughtException(mesh.path);
            }
        }
        if (publisher != nullptr && step != Step::WouldChange) {
            mesh.state = stateOf(step);
            publisher->handIn(std::move(mesh));
            continue;
        }
        mesh.deferred.reset();  // removes a temporary begun
        report.meshFinished(mesh.path, outcomeOf(step), mesh.messages);
    }
}

MeshOutcome outcomeOf(const PendingMesh& mesh) {
    switch (mesh.state) {
    case PendingMesh::State::Done: return MeshOutcome::Done;
    case PendingMesh::State::Unchanged: return MeshOutcome::Unchanged;
    case PendingMesh::State::Kept: return MeshOutcome::Kept;
    case PendingMesh::State::Waiting:
    case PendingMesh::State::Failed: return MeshOutcome::Failed;
    }
    return MeshOutcome::Failed;
}

}  // namespace

bool isRestoreMeshesCommand(const char* word) { return equalsIgnoringAsciiCase(word, "-restoreMeshes"); }

bool parseRestoreCommandLine(int argc, char** argv, RestoreOptions& options) {
    options.commandWord = argc >= 2 ? argv[1] : "-restoreMeshes";
    ParsedCommandLine parsed;
    if (parseOptions(options.commandWord, wordsAfterCommand(argc, argv), restoreOptions, parsed) !=
        CommandLineParse::Usable)
        return false;
    if (!readThreadCount(parsed, Jobs, options.commandWord, options.threads) ||
        !readBackupRequest(parsed, Backup, BackupAppend, options.commandWord, options.backup))
        return false;
    options.quiet = hasOption(parsed, Quiet);
    options.dryRun = hasOption(parsed, DryRun);
    options.force = hasOption(parsed, Force);
    if (parsed.operands.size() != 1 || parsed.operands[0].empty()) {
        detailMessage(options.commandWord, detail::restoreUsage);
        return false;
    }
    options.folder = parsed.operands[0];
    return true;
}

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
    MeshQueue queue(queueCapacity);
    return runToItsEnd(report, options.commandWord, BatchResult::Failed, [&] {
        std::optional<GroupPublisher> publisher;
        const auto tell = [&report](const PendingMesh& mesh) {
            report.meshFinished(mesh.path, outcomeOf(mesh), mesh.messages);
        };
        if (!options.dryRun && !startPublisher(publisher, tell, options.threads, options.commandWord, backupFolder))
            return WalkEnd::NotStarted;
        std::vector<std::jthread> workers = startWorkers(
            options.threads,
            [&] {
                restoreMeshes(queue, lines, options, publisher ? &*publisher : nullptr, report, plan, backupFolder);
            },
            options.commandWord);
        const ClosesQueue closes(queue);  // before the workers are joined, on every path
        if (workers.empty()) return WalkEnd::NotStarted;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            MeshWork work{lines[i].mesh, folder + lines[i].kept, lines[i].kept};
            work.entry = i;
            if (!handOut(queue, std::move(work), report)) break;
        }
        return WalkEnd::Finished;
    });
}

BatchResult runRestoreMeshesCommand(int argc, char** argv) {
    RestoreOptions options;
    if (!parseRestoreCommandLine(argc, argv, options)) return BatchResult::UnusableCommandLine;
    if (refuseArchives({options.folder})) return BatchResult::UnusableCommandLine;
    return caughtAtTheEdge(options.commandWord, BatchResult::Failed, [&] { return runRestoreMeshes(options); });
}

}  // namespace morv
