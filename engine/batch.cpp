#include "engine/batch.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/archive_source.h"
#include "common/command_details.h"
#include "engine/batch_report.h"
#include "engine/batch_run.h"
#include "engine/batch_steps.h"
#include "engine/mesh_walk.h"
#include "messages/console.h"
#include "platform/platform.h"
#include "platform/utf8_path.h"
#include "safewrite/interrupt.h"
#include "single/apply_material.h"
#include "single/check_material.h"
#include "single/export_keeping_edits.h"

namespace morv {
namespace {

// The text of a mesh: beside it, or under the texts folder at the mesh's
// place below the folder it was found in.
std::string textPathOf(const BatchOptions& options, const FoundMesh& mesh) {
    if (!options.textsFolder) return std::string(mesh.path).append(textSuffix);
    std::string path = *options.textsFolder;
    if (!platform::isPathSeparator(path.back())) path += static_cast<char>(std::filesystem::path::preferred_separator);
    return path.append(mesh.belowFolder).append(textSuffix);
}

// A text that is a FIFO, socket or device: opening it could wait for good.
bool isSpecialFile(const std::string& path) {
    return platform::lookAtPath(path).kind == platform::PathLook::Kind::Special;
}

// What a look-up of a mesh's text found.
enum class TextLookUp { There, Missing, DanglingLink, Failed };

// Only "no such file" is no text; anything else (a loop of links, a folder
// that may not be searched, a failing disk) is told with the system's reason.
TextLookUp lookUpText(const std::string& path, std::string& reason) {
    const platform::PathLook look = platform::lookAtPath(path);
    switch (look.kind) {
    case platform::PathLook::Kind::Missing: return look.link ? TextLookUp::DanglingLink : TextLookUp::Missing;
    case platform::PathLook::Kind::Unreadable:
        reason = platform::systemErrorText(look.systemCode);
        return TextLookUp::Failed;
    case platform::PathLook::Kind::Folder:
    case platform::PathLook::Kind::File:
    case platform::PathLook::Kind::Special: break;
    }
    return TextLookUp::There;
}

// Inside a folder, "apply what I edited": a mesh without a text is passed
// over (true). A text that is a link to nothing is also none, told as such.
// A text that cannot be looked at fails its mesh, in its turn (failInTurn).
bool passedOverWithoutText(BatchReport& report, const FoundMesh& mesh, const std::string& text,
                           const std::function<void(const FoundMesh&, std::string)>& failInTurn) {
    std::string reason;
    switch (lookUpText(text, reason)) {
    case TextLookUp::There: return false;
    case TextLookUp::Failed: failInTurn(mesh, detail::textNotLookedAt(text, reason)); return true;
    case TextLookUp::DanglingLink: detailMessage(text, detail::textIsADanglingLink); break;
    case TextLookUp::Missing: break;
    }
    report.meshWithoutText();
    return true;
}

// --texts for an apply names a folder there is: otherwise every mesh would
// be passed over as without a text.
bool textsFolderIsThere(const BatchOptions& options) {
    std::error_code error;
    if (!options.textsFolder || options.command != BatchCommand::ApplyMaterials ||
        std::filesystem::is_directory(pathFromBytes(*options.textsFolder), error))
        return true;
    detailMessage(*options.textsFolder,
                  error ? detail::textsNotAFolder(error.message()) : detail::textsNotAFolder("not a folder"));
    return false;
}

MeshOutcome exportMesh(const WalkedPath& step, const BatchOptions& options) {
    const ExistingText existing = options.force  ? ExistingText::Replace
                                  : options.drop ? ExistingText::KeepInDrop
                                                 : ExistingText::Keep;
    const TextFolders folders = options.textsFolder ? TextFolders::CreateAsNeeded : TextFolders::Exist;
    if (step.member.archive) return exportKeepingEdits(step.member, step.path, step.text.c_str(), existing, folders);
    return exportKeepingEdits(step.path.c_str(), step.text.c_str(), existing, folders);
}

// One mesh's work: an apply's new file into mesh.deferred, for the
// publisher; a dry run's check; an export.
MeshOutcome doBatchStep(const WalkedPath& step, PendingMesh& mesh, const BatchOptions& options, bool publishes,
                        const BackupPlan& plan, const BackupFolder* backups) {
    if (publishes) {
        mesh.backupName = backupNameOf(step.below, plan, backups);
        return applyMaterialDeferred(step.path.c_str(), step.text.c_str(), *mesh.deferred, options.rules);
    }
    if (options.command == BatchCommand::ApplyMaterials)
        return checkMaterialOutcome(step.path.c_str(), step.text.c_str(), options.rules);
    return exportMesh(step, options);
}

// The key a text is told apart by: its path, on Windows without regard to
// the letter case of ASCII letters, as the file systems there fold names.
std::string textKey(std::string path) {
#if defined(_WIN32)
    for (char& c : path)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (char& c : path)
        if (c == '/') c = '\\';
#endif
    return path;
}

// With --texts, two meshes found in two folders given at the same path below
// them (or two same-named meshes given themselves) would share one text, and
// each would take the other's names. True, after a detail naming both and
// the text, when any two do; only folders are read to find out. A first walk
// keeps a hash of each text's key alone (8 bytes a mesh: the paths of
// 100,000 texts and their meshes held in a map took 15 MiB); only when two
// hashes are alike is the tree walked again, holding the paths of those
// texts only, to tell the first two meshes that truly share a text.
bool textsSharedByTwoMeshes(const BatchOptions& options) {
    const auto hashOf = [](const std::string& key) { return std::hash<std::string>{}(key); };
    const auto notTold = [](const std::string&, std::string_view) {};  // told by the batch's own walk
    std::vector<std::size_t> hashes;
    walkMeshes(options.paths, {[&](const FoundMesh& mesh) {
                                   hashes.push_back(hashOf(textKey(textPathOf(options, mesh))));
                                   return true;
                               },
                               notTold});
    std::sort(hashes.begin(), hashes.end());
    std::vector<std::size_t> alike;  // the hashes found more than once, sorted
    for (std::size_t i = 1; i < hashes.size(); ++i)
        if (hashes[i] == hashes[i - 1] && (alike.empty() || alike.back() != hashes[i])) alike.push_back(hashes[i]);
    hashes = {};
    if (alike.empty()) return false;
    std::map<std::string, std::string> meshOfText;
    bool shared = false;
    const MeshWalkCalls calls{
        [&](const FoundMesh& mesh) {
            std::string text = textPathOf(options, mesh);
            std::string key = textKey(text);
            if (!std::binary_search(alike.begin(), alike.end(), hashOf(key))) return true;
            const auto [at, isNew] = meshOfText.try_emplace(std::move(key), mesh.path);
            if (isNew) return true;
            detailMessage(text, detail::textOfTwoMeshes(at->second, mesh.path));
            shared = true;
            return false;
        },
        notTold,
    };
    walkMeshes(options.paths, calls);
    return shared;
}

}  // namespace

// The temporaries a worker has tracked at once: the new file and, while it
// rewrites a mesh in place, the copy of the old bytes. A mesh on its way to
// the publisher has its one.
constexpr std::size_t temporariesPerWorker = 2;

// What a worker holds open at most while it rewrites a mesh, part by part.
namespace workerFiles {
constexpr std::size_t mesh = 1;            // the mesh read
constexpr std::size_t meshLock = 1;        // the writers' lock, opened apart from the read
constexpr std::size_t text = 1;            // its material text
constexpr std::size_t folder = 1;          // the folder the new file is put and synced in
constexpr std::size_t longPathFolder = 1;  // the folder reached first for a path past the system's limit
constexpr std::size_t temporaries = temporariesPerWorker;
constexpr std::size_t replaced = 1;  // the file replaced, held until the new one is in place
constexpr std::size_t probe = 1;     // the target opened for writing, to see that it may be written
}  // namespace workerFiles
constexpr std::size_t filesPerWorker = workerFiles::mesh + workerFiles::meshLock + workerFiles::text +
                                       workerFiles::folder + workerFiles::longPathFolder + workerFiles::temporaries +
                                       workerFiles::replaced + workerFiles::probe;

// What a mesh on its way to the publisher holds (its folder, its lock, the
// file replaced and, with --backup, the folder its old bytes are kept in).
constexpr std::size_t filesPerPendingMesh = 4;
constexpr std::size_t filesOfTheProcess = 32;  // standard streams, folder walk, syncs

// What the workers need at the least, as measured on Linux (one worker runs
// in 14 files, sixteen in 64): the worker count comes from these, the room
// for meshes on their way from the more careful figures above.
constexpr std::size_t leastFilesPerWorker = 5;
constexpr std::size_t leastFilesOfTheProcess = 11;

std::size_t leastOpenFiles() { return leastFilesOfTheProcess + filesPerPendingMesh + leastFilesPerWorker; }

// Each worker past the first also has meshes finished ahead of their turn
// on their way (publishedAheadPerThread), each holding its files.
constexpr std::size_t filesPerFurtherWorker = leastFilesPerWorker + filesPerPendingMesh;

unsigned workersFor(unsigned wanted, std::size_t openFileLimit) {
    if (openFileLimit < leastOpenFiles()) return 0;
    const std::size_t further = (openFileLimit - leastOpenFiles()) / filesPerFurtherWorker;
    return static_cast<unsigned>(std::min<std::size_t>(wanted, 1 + further));
}

// A reader of a report holds the mesh, its lock and, for a path past the
// system's limit, its folder; the process its standard streams, the walk's
// folder (and the folder of a long one's path) and the texture roots' walk.
constexpr std::size_t filesPerReader = 3;
constexpr std::size_t filesOfAReport = 8;

std::size_t leastOpenFilesToRead() { return filesOfAReport + filesPerReader; }

unsigned readersFor(unsigned wanted, std::size_t openFileLimit) {
    if (openFileLimit < leastOpenFilesToRead()) return 0;
    const std::size_t readers = (openFileLimit - filesOfAReport) / filesPerReader;
    return static_cast<unsigned>(std::min<std::size_t>(wanted, readers));
}

// A quarter of the interrupt tracker's room stays spare.
constexpr std::size_t trackedRoom = std::size_t{interrupt::trackedSlots} * 3 / 4;
constexpr std::size_t leastCapacity = 256;
static_assert(trackedRoom >= leastCapacity + temporariesPerWorker * maxThreadCount,
              "the most threads with the least capacity fit the interrupt tracker");

// Enough meshes on their way to keep the workers busy while a group is
// synced, few enough that an interrupt is not kept waiting for long. Each
// holds a temporary tracked for removal on an interrupt: those handed in and
// those being written stay well inside the tracker's room. And all of them
// together stay inside the process's limit of open files.
std::size_t publisherCapacityFor(unsigned threads, std::size_t openFileLimit) {
    const std::size_t wanted =
        std::clamp<std::size_t>(128u * threads, leastCapacity, trackedRoom - temporariesPerWorker * threads);
    const std::size_t held =
        filesOfTheProcess + (filesPerWorker + filesPerPendingMesh * publishedAheadPerThread) * threads;
    const std::size_t room = openFileLimit > held ? (openFileLimit - held) / filesPerPendingMesh : 0;
    return std::clamp<std::size_t>(room, 1, wanted);
}

namespace {

// A run's backup folder (--backup), opened before its walk, and its plan.
struct RunBackup {
    BackupPlan plan;
    std::optional<BackupFolder> folder;
};

// The batch runs on as many threads as the system starts (at least one),
// and an exception out of the walk stops it: the meshes already taken are
// finished and published, and every temporary goes.
WalkEnd walkBatch(const BatchOptions& options, unsigned threads, BatchReport& report, RunBackup& backup) {
    const bool applies = options.command == BatchCommand::ApplyMaterials;
    const MeshRun run{threads, options.commandWord, applies && !options.dryRun,
                      backup.folder ? &*backup.folder : nullptr};
    const auto work = [&](const WalkedPath& step, PendingMesh& mesh) {
        return doBatchStep(step, mesh, options, run.publishes, backup.plan, run.backups);
    };
    const auto tell = [&report](const PendingMesh& mesh) { report.meshFinished(mesh.path, mesh.state, mesh.messages); };
    return runMeshes(run, work, tell, [&](const auto& put) {
        // Every mesh goes through the hand-out, so that it is told in its turn.
        const auto putInTurn = [&](const FoundMesh& mesh, std::string failure) {
            if (interrupt::requested() ||
                !put({mesh.path, false, std::move(failure), mesh.belowFolder, textPathOf(options, mesh), mesh.member}))
                return false;
            report.meshFound();
            return true;
        };
        const MeshWalkCalls calls{
            [&](const FoundMesh& mesh) {
                if (mesh.member.archive && !staysBelowFolder(mesh.belowFolder))
                    return putInTurn(mesh, detail::memberLeavesTextsFolder);
                const std::string text = textPathOf(options, mesh);
                return putInTurn(mesh, isSpecialFile(text) ? detail::textNotARegularFile(text) : std::string());
            },
            [&](const std::string& path, std::string_view reason) { report.pathNotRead(path, reason); },
            // Inside a folder, "apply what I edited": a mesh without a text is passed over.
            [&](const FoundMesh& mesh) {
                if (options.doneElsewhere && options.doneElsewhere(mesh.path)) return true;
                return applies && passedOverWithoutText(report, mesh, textPathOf(options, mesh),
                                                        [&](const FoundMesh& failed, std::string failure) {
                                                            putInTurn(failed, std::move(failure));
                                                        });
            },
        };
        walkMeshes(options.paths, calls);
    });
}

}  // namespace

BatchResult runBatch(const BatchOptions& options) {
    if (!textsFolderIsThere(options)) return BatchResult::UnusableCommandLine;
    if (options.textsFolder && textsSharedByTwoMeshes(options)) return BatchResult::UnusableCommandLine;
    const unsigned threads = workersWithinOpenFileLimit(options.threads, options.commandWord);
    if (threads == 0) return BatchResult::Failed;
    const bool applies = options.command == BatchCommand::ApplyMaterials;
    BatchReport report(options.quiet ? ReportDetail::FailuresOnly : ReportDetail::EveryMesh,
                       options.dryRun ? BatchWrites::DryRun : BatchWrites::Yes);
    // The meshes the run passes over as without a text, found without a word.
    const auto withoutText = [&](const FoundMesh& mesh) {
        std::string reason;
        return applies && lookUpText(textPathOf(options, mesh), reason) != TextLookUp::There;
    };
    RunBackup backup;
    if (options.backup) {
        switch (startBackup(*options.backup, options.paths, withoutText, options.dryRun, options.commandWord,
                            backup.plan, backup.folder)) {
        case BackupStart::Usable: break;
        case BackupStart::Refused: return BatchResult::UnusableCommandLine;
        case BackupStart::NotOpened: return BatchResult::Failed;
        }
    }
    return runToItsEnd(report, options.commandWord, BatchResult::Failed,
                       [&] { return walkBatch(options, threads, report, backup); });
}

bool runBatchInto(const BatchOptions& options, BatchReport& report) {
    const unsigned threads = workersWithinOpenFileLimit(options.threads, options.commandWord);
    if (threads == 0) return false;
    RunBackup none;
    return caughtAtTheEdge(options.commandWord, false,
                           [&] { return walkBatch(options, threads, report, none) == WalkEnd::Finished; });
}

BatchResult runBatchCommand(const BatchOptions& options) {
    // Archives are read only; an export of one writes its texts under --texts alone.
    if (options.command == BatchCommand::ApplyMaterials) {
        if (refuseArchives(options.paths)) return BatchResult::UnusableCommandLine;
    } else if (!options.textsFolder) {
        bool refused = false;
        for (const std::string& path : options.paths) {
            if (!isArchivePath(path)) continue;
            detailMessage(path, detail::archiveNeedsTexts);
            refused = true;
        }
        if (refused) return BatchResult::UnusableCommandLine;
    }
    return caughtAtTheEdge(options.commandWord, BatchResult::Failed, [&] { return runBatch(options); });
}

}  // namespace morv
