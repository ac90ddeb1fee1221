#include "engine/group_publisher.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>

#include "common/command_details.h"
#include "engine/worker_threads.h"
#include "messages/message_texts.h"
#include "platform/path_parts.h"
#include "platform/platform.h"
#include "single/apply_material.h"

namespace morv {

GroupPublisher::GroupPublisher(PublishedMesh finished, std::size_t capacity, unsigned threads, BackupFolder* backups)
    : finished_(std::move(finished)), capacity_(capacity), threads_(threads), backups_(backups),
      thread_([this] { publishUntilClosed(); }) {}

GroupPublisher::~GroupPublisher() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

// Waits under lock until done() holds. A wake-up the system's condition
// variable loses (seen with MinGW's threads under load: the publisher slept
// through its close, and the batch never ended) costs one look again after
// lookAgain rather than a hang.
template <typename Done>
void GroupPublisher::waitUntil(std::unique_lock<std::mutex>& lock, Done done) {
    while (!done()) changed_.wait_for(lock, lookAgain);
}

// A mesh whose old bytes cannot be kept is not changed: it fails, and its
// new file goes with it.
void GroupPublisher::keepOldBytes(PendingMesh& mesh) const {
    auto kept = std::make_unique<KeptBytes>();
    IoFailure why;
    const KeepResult result = backups_->keep(mesh.deferred->file, mesh.path, mesh.backupName, *kept, why);
    if (result == KeepResult::Kept) {
        mesh.kept = std::move(kept);
        return;
    }
    MessageCapture capture(mesh.messages);
    detailMessage(mesh.path, result == KeepResult::NameTaken ? detail::backupNameTaken(kept->path)
                                                             : detail::backupNotKept(kept->path, why));
    streamMessage(text::unableToUpdateMeshFile);
    mesh.state = MeshOutcome::Failed;
}

void GroupPublisher::handIn(PendingMesh mesh) {
    if (backups_ != nullptr && !mesh.backupName.empty() && mesh.state == MeshOutcome::Waiting &&
        mesh.deferred->waiting) {
        try {
            keepOldBytes(mesh);
        } catch (...) {  // memory ran out: the mesh fails, its new file goes with it
            MessageCapture capture(mesh.messages);
            tellCaughtException(mesh.path);
            streamMessage(text::unableToUpdateMeshFile);
            mesh.state = MeshOutcome::Failed;
        }
    }
    std::unique_lock lock(mutex_);
    // A mesh that waits for nothing, with none before it still to be told,
    // is told at once: it is in its turn (hand-ins come one at a time).
    if (untold_ == 0 && mesh.state != MeshOutcome::Waiting) {
        lock.unlock();
        finished_(mesh);
        return;
    }
    waitUntil(lock, [&] { return onTheirWay_ < capacity_; });
    gathered_.push_back(std::move(mesh));
    ++onTheirWay_;
    ++untold_;
    changed_.notify_all();
}

// A mesh counts as told only once finished_ has told it: one that threw is
// told again by the clean-up (never twice, and the count of those not yet
// told stays true, so that the at-once path keeps the order).
void GroupPublisher::tell(const PendingMesh& mesh) {
    finished_(mesh);
    forget();
}

void GroupPublisher::forget() {
    std::lock_guard lock(mutex_);
    --untold_;
}

// The renames of one synced group, done by helper threads while the
// publisher syncs the next group.
struct GroupPublisher::RenameRound {
    std::vector<PendingMesh> meshes;
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> helpers;  // last: joined before the rest goes

    void renameSome();
};

// Each mesh is renamed by whichever thread takes it. Renames in one folder
// wait on each other, but what follows each (freeing the replaced file's
// blocks as it is closed) does not.
void GroupPublisher::RenameRound::renameSome() {
    for (std::size_t i = next++; i < meshes.size(); i = next++) {
        PendingMesh& mesh = meshes[i];
        if (mesh.state == MeshOutcome::Waiting) {
            MessageCapture capture(mesh.messages);
            try {
                mesh.state = publishAppliedMaterial(mesh.path.c_str(), *mesh.deferred);
            } catch (...) {
                // Memory ran out: this mesh alone fails. (Out of a helper
                // thread, an exception would end the process.)
                tellCaughtException(mesh.path);
                mesh.state = MeshOutcome::Failed;
            }
        }
        mesh.deferred.reset();  // closes the replaced file; removes the temporary of one not published
    }
}

// A group's renames run while the next group is synced, so the disk is kept
// writing; they are made durable by a sync that starts after they are all
// done (the one after, when a group has gathered by then), or by syncs of
// their folders. A mesh is told only once its rename is durable.
void GroupPublisher::publishUntilClosed() {
    std::vector<PendingMesh> group;
    std::unique_ptr<RenameRound> renaming;  // synced, being renamed
    std::vector<PendingMesh> renamed;       // renamed, the renames not yet durable
    while (true) {
        {
            std::unique_lock lock(mutex_);
            if (renamed.empty() && !renaming) waitUntil(lock, [&] { return !gathered_.empty() || closing_; });
            if (gathered_.empty() && renamed.empty() && !renaming) return;  // closed, and everything is told
            group.swap(gathered_);
        }
        try {
            // With nothing new to sync, the renames are waited for, so that
            // the next round's sync covers them.
            if (!group.empty() || !renaming) syncAndTell(group, renamed);
            if (renaming) finishRenames(renaming, renamed);
            renaming = startRenames(group);
        } catch (...) {
            // Memory ran out on the way: what was not published fails, and
            // its temporary goes with it below.
            if (renaming) finishRenames(renaming, renamed);
            for (std::vector<PendingMesh>* meshes : {&renamed, &group}) {
                for (PendingMesh& mesh : *meshes) {
                    if (mesh.state == MeshOutcome::Waiting) mesh.state = MeshOutcome::Failed;
                    try {
                        if (mesh.state == MeshOutcome::Done) platform::syncDirectoryOf(mesh.path);
                        tell(mesh);
                    } catch (...) {
                        forget();  // it cannot be told even now: it is given up
                    }
                }
            }
            const std::size_t all = group.size();
            renamed.clear();
            group.clear();
            std::lock_guard lock(mutex_);
            onTheirWay_ -= all;
            changed_.notify_all();
        }
    }
}

// The meshes of group that wait are renamed by helper threads, or at once
// by this one when they are few or no helper can start; group is left empty.
std::unique_ptr<GroupPublisher::RenameRound> GroupPublisher::startRenames(std::vector<PendingMesh>& group) {
    if (group.empty()) return nullptr;
    auto round = std::make_unique<RenameRound>();
    round->meshes.swap(group);
    const std::size_t waiting =
        static_cast<std::size_t>(std::count_if(round->meshes.begin(), round->meshes.end(), [](const PendingMesh& mesh) {
            return mesh.state == MeshOutcome::Waiting;
        }));
    const std::size_t helperCount = std::min<std::size_t>(threads_, waiting / meshesPerHelper);
    try {
        for (std::size_t i = 0; i < helperCount; ++i)
            round->helpers.emplace_back([r = round.get()] { r->renameSome(); });
    } catch (...) {
        // fewer helpers (no thread, or no memory for one): the rest is
        // renamed by those that started
    }
    if (round->helpers.empty()) round->renameSome();
    return round;
}

// Waits for the round's renames, moves its meshes after renamed and frees
// their room for meshes to hand in.
void GroupPublisher::finishRenames(std::unique_ptr<RenameRound>& round, std::vector<PendingMesh>& renamed) {
    round->helpers.clear();  // joins them
    const std::size_t count = round->meshes.size();
    renamed.insert(renamed.end(), std::make_move_iterator(round->meshes.begin()),
                   std::make_move_iterator(round->meshes.end()));
    round.reset();
    std::lock_guard lock(mutex_);
    onTheirWay_ -= count;
    changed_.notify_all();
}

// A mesh whose new file could not be synced is not published: it fails as a
// single-file rewrite whose sync failed does, with its own reason, and keeps
// its old bytes. The others of its group go on.
// The renamed meshes are told here, once their renames are durable, and
// cleared.
void GroupPublisher::syncAndTell(std::vector<PendingMesh>& group, std::vector<PendingMesh>& renamed) {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    struct Waiting {
        DeferredPublish* owner;
        std::size_t file;  // its new file in files
        std::size_t kept;  // its kept bytes in files, or none
    };
    std::vector<platform::FileToSync> files;
    std::vector<Waiting> waiting;
    std::vector<std::string> renamedIn;  // folders with new entries: kept bytes, renames
    for (const PendingMesh& mesh : group) {
        if (mesh.state != MeshOutcome::Waiting || !mesh.deferred->waiting) continue;
        waiting.push_back({mesh.deferred.get(), files.size(), none});
        files.push_back({&mesh.deferred->file.folder(), mesh.deferred->file.temporaryName()});
        if (!mesh.kept) continue;
        waiting.back().kept = files.size();
        files.push_back({&mesh.kept->folder, mesh.kept->name});
        renamedIn.push_back(mesh.kept->path);
    }
    // The manifest lines go with the bytes they name: a mesh is replaced only
    // once its line is durable.
    IoFailure manifestFailure;
    std::size_t manifestAt = none;
    if (backups_ != nullptr && !renamedIn.empty()) {
        if (appendManifestLines(group, manifestFailure)) {
            manifestAt = files.size();
            files.push_back({&backups_->folder(), std::string(backupManifestName)});
        }
    }
    std::map<std::string, std::string> folders;  // each folder renamed in, and a mesh in it
    for (const PendingMesh& mesh : renamed)
        if (mesh.state == MeshOutcome::Done) folders.emplace(directoryOf(mesh.path), mesh.path);
    for (const auto& [folder, mesh] : folders) renamedIn.push_back(mesh);
    if (!files.empty()) {
        platform::syncFilesTogether(files, renamedIn);
    } else {
        for (const std::string& mesh : renamedIn) platform::syncDirectoryOf(mesh);
    }
    // Those told leave renamed at once: memory running out part-way leaves
    // only the untold to the clean-up, which tells them (not twice).
    std::size_t told = 0;
    try {
        for (; told < renamed.size(); ++told) tell(renamed[told]);
    } catch (...) {
        renamed.erase(renamed.begin(), renamed.begin() + static_cast<std::ptrdiff_t>(told));
        throw;
    }
    renamed.clear();
    for (const Waiting& mesh : waiting) {
        // The first of its files that failed tells why it waits no more.
        const platform::FileToSync* failed = nullptr;
        std::uint32_t code = 0;
        if (!files[mesh.file].synced) {
            failed = &files[mesh.file];
        } else if (mesh.kept != none && !files[mesh.kept].synced) {
            failed = &files[mesh.kept];
        } else if (mesh.kept != none && manifestAt != none && !files[manifestAt].synced) {
            failed = &files[manifestAt];
        }
        if (failed != nullptr) code = failed->systemCode;
        const bool lineWritten = mesh.kept == none || manifestAt != none;
        if (!lineWritten) code = manifestFailure.systemCode;
        mesh.owner->waiting = failed == nullptr && lineWritten;
        mesh.owner->syncFailure = code;
    }
}

// The lines of the meshes of group whose old bytes were kept, in one write.
bool GroupPublisher::appendManifestLines(const std::vector<PendingMesh>& group, IoFailure& why) {
    std::string lines;
    for (const PendingMesh& mesh : group)
        if (mesh.state == MeshOutcome::Waiting && mesh.deferred->waiting && mesh.kept)
            lines += manifestLineText(mesh.kept->line);
    return backups_->append(lines, why);
}

}  // namespace morv
