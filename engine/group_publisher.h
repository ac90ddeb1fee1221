// The last step of -applyMaterials for all threads at once: the workers hand
// in meshes whose new files wait (or that failed already), and one publisher
// thread takes whatever has gathered and makes the new files durable
// together; helper threads rename them into place while the publisher syncs
// the next group; a later sync (of a group's files, or of the folders) makes
// the renames durable, and then each mesh is reported. While it does, the
// next group gathers, so a batch needs a few syncs in all rather than one
// per file, and the disk is kept writing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/command_result.h"
#include "common/mesh_outcome.h"
#include "messages/console.h"
#include "safewrite/backup_folder.h"
#include "safewrite/deferred_publish.h"

namespace morv {

// A mesh on its way: its messages so far, and its new file waiting in
// deferred, or its failure.
struct PendingMesh {
    std::string path;
    HeldMessages messages;
    std::unique_ptr<DeferredPublish> deferred = std::make_unique<DeferredPublish>();
    // Waiting while its new file waits in deferred; Done once published;
    // Unchanged, Kept or Failed with nothing waiting.
    MeshOutcome state = MeshOutcome::Waiting;
    std::vector<std::string> changes;  // what the new file changes, for a report that tells it
    // With a backup folder: the path below it at which the old bytes are
    // kept (empty: none are kept, as for a mesh whose backup an earlier run
    // made), and once handed in, what was kept.
    std::string backupName;
    std::unique_ptr<KeptBytes> kept;
};

// Told of each mesh once its group is published (state Done or Failed).
using PublishedMesh = std::function<void(const PendingMesh&)>;

class GroupPublisher {
public:
    // capacity bounds the meshes handed in and not yet renamed: those
    // gathering, those being synced and those being renamed together (each
    // holds a temporary that an interrupt must be able to remove, and open
    // files; a renamed one holds neither while it waits to be told); a
    // group is renamed by up to threads threads; finished is told of each
    // mesh. With backups, the old bytes of each mesh that waits are kept
    // there (see backup_folder.h) as it is handed in, and made durable with
    // its manifest line and the group's new files before any of them
    // replaces its mesh; a mesh whose old bytes could not be kept fails and
    // is not changed.
    GroupPublisher(PublishedMesh finished, std::size_t capacity, unsigned threads, BackupFolder* backups = nullptr);
    ~GroupPublisher();  // publishes what was handed in, then stops
    GroupPublisher(const GroupPublisher&) = delete;
    GroupPublisher& operator=(const GroupPublisher&) = delete;

    // Hands a mesh in, waiting while capacity meshes are not yet renamed;
    // keeps its old bytes first, on the calling thread (memory that runs
    // out there fails the mesh, with its message).
    // Meshes are reported in the order they were handed in.
    void handIn(PendingMesh mesh);

private:
    struct RenameRound;

    void keepOldBytes(PendingMesh& mesh) const;
    void tell(const PendingMesh& mesh);  // finished_, then counted as told
    void forget();                       // counts a mesh as told without telling it
    bool appendManifestLines(const std::vector<PendingMesh>& group, IoFailure& why);
    void publishUntilClosed();
    template <typename Done>
    void waitUntil(std::unique_lock<std::mutex>& lock, Done done);
    void syncAndTell(std::vector<PendingMesh>& group, std::vector<PendingMesh>& renamed);
    std::unique_ptr<RenameRound> startRenames(std::vector<PendingMesh>& group);
    void finishRenames(std::unique_ptr<RenameRound>& round, std::vector<PendingMesh>& renamed);

    // Fewer meshes than this to a thread are not worth starting one for.
    static constexpr std::size_t meshesPerHelper = 16;

    PublishedMesh finished_;
    std::size_t capacity_;
    unsigned threads_;
    BackupFolder* backups_;
    std::mutex mutex_;
    static constexpr std::chrono::milliseconds lookAgain{20};
    std::condition_variable changed_;
    bool closing_ = false;               // the destructor has begun, under mutex_
    std::vector<PendingMesh> gathered_;  // under mutex_
    std::size_t onTheirWay_ = 0;         // handed in and not yet renamed, under mutex_
    std::size_t untold_ = 0;             // handed in and not yet told, under mutex_
    std::jthread thread_;                // last: starts once the rest is ready
};

}  // namespace morv
