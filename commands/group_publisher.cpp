#include "commands/group_publisher.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <system_error>
#include <utility>

#include "commands/apply_material.h"
#include "commands/worker_threads.h"
#include "platform/path_parts.h"
#include "platform/platform.h"

namespace morv {

GroupPublisher::GroupPublisher(PublishedMesh finished, std::size_t capacity, unsigned threads)
    : finished_(std::move(finished)), capacity_(capacity), threads_(threads),
      thread_([this](std::stop_token stop) { publishUntilClosed(stop); }) {}

GroupPublisher::~GroupPublisher() {
    thread_.request_stop();
    thread_.join();
}

void GroupPublisher::handIn(PendingMesh mesh) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return onTheirWay_ < capacity_; });
    gathered_.push_back(std::move(mesh));
    ++onTheirWay_;
    changed_.notify_all();
}

// A group's renames are made durable by the sync of the next group's files,
// when one has gathered by then, and by syncs of their folders otherwise: so
// a batch that keeps its workers busy needs one sync a group. A mesh is told
// only once its rename is durable.
void GroupPublisher::publishUntilClosed(std::stop_token stop) {
    std::vector<PendingMesh> group;
    std::vector<PendingMesh> renamed;  // published, their renames not yet made durable
    while (true) {
        {
            std::unique_lock lock(mutex_);
            if (renamed.empty()) changed_.wait(lock, stop, [&] { return !gathered_.empty(); });
            if (gathered_.empty() && renamed.empty()) return;  // stopped, and everything is published
            group.swap(gathered_);
        }
        const std::size_t told = renamed.size();
        try {
            publish(group, renamed);
        } catch (...) {
            // Memory ran out on the way: what was not published fails, and
            // its temporary goes with it below.
            for (std::vector<PendingMesh>* meshes : {&renamed, &group}) {
                for (PendingMesh& mesh : *meshes) {
                    if (mesh.state == PendingMesh::State::Waiting) mesh.state = PendingMesh::State::Failed;
                    try {
                        if (mesh.state == PendingMesh::State::Done) platform::syncDirectoryOf(mesh.path);
                        finished_(mesh);
                    } catch (...) {
                    }
                }
            }
            const std::size_t all = renamed.size() + group.size();
            renamed.clear();
            group.clear();
            std::lock_guard lock(mutex_);
            onTheirWay_ -= all;
            changed_.notify_all();
            continue;
        }
        renamed.swap(group);
        group.clear();
        std::lock_guard lock(mutex_);
        onTheirWay_ -= told;
        changed_.notify_all();
    }
}

// Renames in one folder wait on each other, but what follows each (freeing
// the replaced file's blocks as it is closed) does not: the group is renamed
// by several threads.
void GroupPublisher::rename(std::vector<PendingMesh>& group) {
    std::atomic<std::size_t> next{0};
    const auto renameSome = [&] {
        for (std::size_t i = next++; i < group.size(); i = next++) {
            PendingMesh& mesh = group[i];
            if (mesh.state != PendingMesh::State::Waiting) continue;
            MessageCapture capture(mesh.messages);
            try {
                mesh.state = publishAppliedMaterial(mesh.path.c_str(), *mesh.deferred) == CommandResult::Done
                                 ? PendingMesh::State::Done
                                 : PendingMesh::State::Failed;
            } catch (...) {
                // Memory ran out: this mesh alone fails. (Out of a helper
                // thread, an exception would end the process.)
                tellCaughtException(mesh.path);
                mesh.state = PendingMesh::State::Failed;
            }
            mesh.deferred.reset();  // closes the replaced file; removes the temporary of one not published
        }
    };
    std::vector<std::jthread> helpers;
    const std::size_t helperCount = std::min<std::size_t>(threads_, group.size() / meshesPerHelper);
    try {
        for (std::size_t i = 1; i < helperCount; ++i) helpers.emplace_back(renameSome);
    } catch (const std::system_error&) {
        // fewer helpers: the rest is renamed by those that started
    }
    renameSome();
}

// A mesh whose new file could not be synced is not published: it fails as a
// single-file rewrite whose sync failed does, with its own reason, and keeps
// its old bytes. The others of its group go on.
// The renamed meshes of the group before are told here, once their renames
// are durable, and cleared.
void GroupPublisher::publish(std::vector<PendingMesh>& group, std::vector<PendingMesh>& renamed) {
    std::vector<platform::FileToSync> files;
    std::vector<DeferredPublish*> owners;
    for (const PendingMesh& mesh : group) {
        if (mesh.state != PendingMesh::State::Waiting || !mesh.deferred->waiting) continue;
        files.push_back({&mesh.deferred->file.folder(), mesh.deferred->file.temporaryName()});
        owners.push_back(mesh.deferred.get());
    }
    std::map<std::string, std::string> folders;  // each folder renamed in, and a mesh in it
    for (const PendingMesh& mesh : renamed)
        if (mesh.state == PendingMesh::State::Done) folders.emplace(directoryOf(mesh.path), mesh.path);
    std::vector<std::string> renamedIn;
    for (const auto& [folder, mesh] : folders) renamedIn.push_back(mesh);
    if (!files.empty()) {
        platform::syncFilesTogether(files, renamedIn);
    } else {
        for (const std::string& mesh : renamedIn) platform::syncDirectoryOf(mesh);
    }
    for (const PendingMesh& mesh : renamed) finished_(mesh);
    renamed.clear();
    for (std::size_t i = 0; i < files.size(); ++i) {
        owners[i]->waiting = files[i].synced;
        owners[i]->syncFailure = files[i].systemCode;
    }
    rename(group);
}

}  // namespace morv
