#include "commands/group_publisher.h"

#include <map>

#include "commands/apply_material.h"
#include "io/path_parts.h"
#include "io/platform.h"

namespace morv {

GroupPublisher::GroupPublisher(BatchReport& report, std::size_t capacity)
    : report_(report), capacity_(capacity), thread_([this](std::stop_token stop) { publishUntilClosed(stop); }) {}

GroupPublisher::~GroupPublisher() {
    thread_.request_stop();
    thread_.join();
}

void GroupPublisher::handIn(PendingMesh mesh) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return gathered_.size() < capacity_; });
    gathered_.push_back(std::move(mesh));
    changed_.notify_all();
}

void GroupPublisher::publishUntilClosed(std::stop_token stop) {
    std::vector<PendingMesh> group;
    while (true) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, stop, [&] { return !gathered_.empty(); });
            if (gathered_.empty()) return;  // stopped, and everything is published
            group.swap(gathered_);
            changed_.notify_all();
        }
        publish(group);
        group.clear();
    }
}

// Should the sync fail, none of the group is published: each mesh fails as a
// single-file rewrite whose sync failed does, and keeps its old bytes.
void GroupPublisher::publish(std::vector<PendingMesh>& group) {
    std::vector<std::string> temporaries;
    for (const PendingMesh& mesh : group)
        if (mesh.result == 0) temporaries.push_back(mesh.deferred->file.temporaryPath());
    const bool synced = temporaries.empty() || platform::syncFilesTogether(temporaries) == 0;
    std::map<std::string, std::string> folders;  // each folder renamed in, and a mesh in it
    for (PendingMesh& mesh : group) {
        if (mesh.result != 0) continue;
        MessageCapture capture(mesh.messages);
        if (!synced) mesh.deferred->waiting = false;
        mesh.result = publishAppliedMaterial(mesh.path.c_str(), *mesh.deferred);
        mesh.deferred.reset();  // removes the temporary of one not published
        if (mesh.result == -1) folders.emplace(directoryOf(mesh.path), mesh.path);
    }
    for (const auto& [folder, mesh] : folders) platform::syncDirectoryOf(mesh);
    for (const PendingMesh& mesh : group)
        report_.meshFinished(mesh.path, mesh.result == -1 ? MeshOutcome::Done : MeshOutcome::Failed, mesh.messages);
}

}  // namespace morv
