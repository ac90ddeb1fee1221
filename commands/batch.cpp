#include "commands/batch.h"

#include <algorithm>
#include <memory>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "commands/apply_material.h"
#include "commands/batch_report.h"
#include "commands/get_material.h"
#include "commands/mesh_queue.h"
#include "commands/mesh_walk.h"
#include "io/console.h"
#include "io/interrupt.h"
#include "io/path_parts.h"
#include "io/platform.h"

namespace morv {
namespace {

// Meshes found but not yet taken, at most.
constexpr std::size_t queueCapacity = 4096;

std::string textPathOf(const std::string& meshPath) { return meshPath + ".txt"; }

MeshOutcome outcomeOf(int commandResult) { return commandResult == -1 ? MeshOutcome::Done : MeshOutcome::Failed; }

void exportMeshes(MeshQueue& queue, BatchReport& report) {
    while (std::optional<std::string> mesh = queue.take()) {
        HeldMessages messages;
        int result = 0;
        {
            MessageCapture capture(messages);
            result = getMaterial(mesh->c_str(), textPathOf(*mesh).c_str());
        }
        report.meshFinished(*mesh, outcomeOf(result), messages);
    }
}

// A mesh of a group, with its messages so far: its new file waits in
// deferred, or it failed already (and is reported with the group, in order).
struct WaitingMesh {
    std::string path;
    HeldMessages messages;
    std::unique_ptr<DeferredPublish> deferred = std::make_unique<DeferredPublish>();
    int result = 0;  // 0 while waiting, then applyMaterial's result
};

// Makes a group's new files durable with one sync, renames them into place,
// makes the renames durable, and reports each. Should the sync fail, none is
// published: each fails as a single-file rewrite whose sync failed does.
void publishGroup(std::vector<WaitingMesh>& group, BatchReport& report) {
    if (group.empty()) return;
    std::vector<std::string> temporaries;
    for (const WaitingMesh& mesh : group)
        if (mesh.result == 0) temporaries.push_back(mesh.deferred->file.temporaryPath());
    const bool synced = temporaries.empty() || platform::syncFilesTogether(temporaries) == 0;
    std::map<std::string, std::string> folders;  // each folder renamed in, and a mesh in it
    for (WaitingMesh& mesh : group) {
        if (mesh.result != 0) continue;
        MessageCapture capture(mesh.messages);
        if (!synced) mesh.deferred->waiting = false;
        mesh.result = publishAppliedMaterial(mesh.path.c_str(), *mesh.deferred);
        mesh.deferred.reset();  // removes the temporary of one not published
        if (mesh.result == -1) folders.emplace(directoryOf(mesh.path), mesh.path);
    }
    for (const auto& [folder, mesh] : folders) platform::syncDirectoryOf(mesh);
    for (const WaitingMesh& mesh : group) report.meshFinished(mesh.path, outcomeOf(mesh.result), mesh.messages);
    group.clear();
}

void applyMeshes(MeshQueue& queue, BatchReport& report, std::size_t groupSize) {
    std::vector<WaitingMesh> group;
    while (std::optional<std::string> path = queue.take()) {
        WaitingMesh mesh{*path, {}};
        {
            MessageCapture capture(mesh.messages);
            mesh.result = applyMaterialDeferred(path->c_str(), textPathOf(*path).c_str(), *mesh.deferred);
        }
        group.push_back(std::move(mesh));
        // A group is published when full, and whenever the work runs dry, so
        // that no mesh waits on a slow walk.
        if (group.size() >= groupSize || queue.emptyNow()) publishGroup(group, report);
    }
    publishGroup(group, report);  // the last one, or the ones in flight when an interrupt came
}

// Each temporary of a waiting group is tracked for removal on an interrupt;
// the groups of all threads together stay well inside the tracker's room.
std::size_t groupSizeFor(unsigned threads) { return std::clamp<std::size_t>(512 / threads, 1, 32); }

}  // namespace

int runBatch(const BatchOptions& options) {
    BatchReport report;
    MeshQueue queue(queueCapacity);
    {
        std::vector<std::jthread> workers;
        for (unsigned i = 0; i < options.threads; ++i) {
            if (options.command == BatchCommand::GetMaterials) {
                workers.emplace_back([&] { exportMeshes(queue, report); });
            } else {
                workers.emplace_back([&, size = groupSizeFor(options.threads)] { applyMeshes(queue, report, size); });
            }
        }
        const MeshWalkCalls calls{
            [&](const std::string& mesh) {
                if (!queue.put(mesh)) return false;
                report.meshFound();
                return true;
            },
            [&](const std::string& path, std::string_view reason) { report.pathNotRead(path, reason); },
        };
        walkMeshes(options.paths, calls);
        queue.close();
    }  // the workers finish what they took
    const int status = report.finish(interrupt::requested(), options.commandWord);
    interrupt::endIfRequested();
    return status;
}

int runBatchCommand(int argc, char** argv) {
    BatchOptions options;
    if (!parseBatchCommandLine(argc, argv, options)) return 2;
    return runBatch(options);
}

}  // namespace morv
