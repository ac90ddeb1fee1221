#include "commands/batch.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/apply_material.h"
#include "commands/batch_report.h"
#include "commands/get_material.h"
#include "commands/group_publisher.h"
#include "commands/mesh_queue.h"
#include "commands/mesh_walk.h"
#include "messages/console.h"
#include "platform/platform.h"
#include "safewrite/interrupt.h"

namespace morv {
namespace {

// Meshes found but not yet taken, at most.
constexpr std::size_t queueCapacity = 4096;

std::string textPathOf(const std::string& meshPath) { return meshPath + ".txt"; }

MeshOutcome outcomeOf(CommandResult result) { return result == CommandResult::Done ? MeshOutcome::Done : MeshOutcome::Failed; }

void exportMeshes(MeshQueue& queue, BatchReport& report) {
    while (std::optional<std::string> mesh = queue.take()) {
        HeldMessages messages;
        CommandResult result = CommandResult::Failed;
        {
            MessageCapture capture(messages);
            result = getMaterial(mesh->c_str(), textPathOf(*mesh).c_str());
        }
        report.meshFinished(*mesh, outcomeOf(result), messages);
    }
}

void applyMeshes(MeshQueue& queue, GroupPublisher& publisher) {
    while (std::optional<std::string> path = queue.take()) {
        PendingMesh mesh{*path, {}};
        {
            MessageCapture capture(mesh.messages);
            mesh.state = applyMaterialDeferred(path->c_str(), textPathOf(*path).c_str(), *mesh.deferred) ==
                                 CommandResult::Done
                             ? PendingMesh::State::Waiting
                             : PendingMesh::State::Failed;
        }
        publisher.handIn(std::move(mesh));
    }
}

// What a worker holds open at most while it rewrites a mesh (the mesh, its
// text, the folder, the temporary, the file replaced, a probe), and what a
// mesh on its way to the publisher holds (its folder and the file replaced).
constexpr std::size_t filesPerWorker = 8;
constexpr std::size_t filesPerPendingMesh = 2;
constexpr std::size_t filesOfTheProcess = 32;  // standard streams, folder walk, syncs

// Enough meshes on their way to keep the workers busy while a group is
// synced, few enough that an interrupt is not kept waiting for long. Each
// holds a temporary tracked for removal on an interrupt: those handed in and
// those being written stay well inside the tracker's room. And all of them
// together stay inside the process's limit of open files.
std::size_t publisherCapacityFor(unsigned threads, std::size_t openFileLimit) {
    const std::size_t wanted = std::clamp(128u * threads, 256u, 3072u - threads);
    const std::size_t held = filesOfTheProcess + filesPerWorker * threads;
    const std::size_t room = openFileLimit > held ? (openFileLimit - held) / filesPerPendingMesh : 0;
    return std::clamp<std::size_t>(room, 1, wanted);
}

}  // namespace

BatchResult runBatch(const BatchOptions& options) {
    BatchReport report;
    MeshQueue queue(queueCapacity);
    {
        std::optional<GroupPublisher> publisher;
        if (options.command == BatchCommand::ApplyMaterials) publisher.emplace(report, publisherCapacityFor(options.threads, platform::raiseOpenFileLimit()),
                              options.threads);
        std::vector<std::jthread> workers;
        for (unsigned i = 0; i < options.threads; ++i) {
            if (publisher) {
                workers.emplace_back([&] { applyMeshes(queue, *publisher); });
            } else {
                workers.emplace_back([&] { exportMeshes(queue, report); });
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
        workers.clear();  // they finish what they took
    }  // and the publisher publishes what they handed in
    const BatchResult result = report.finish(interrupt::requested(), options.commandWord);
    interrupt::endIfRequested();
    return result;
}

BatchResult runBatchCommand(int argc, char** argv) {
    BatchOptions options;
    if (!parseBatchCommandLine(argc, argv, options)) return BatchResult::UnusableCommandLine;
    return runBatch(options);
}

}  // namespace morv
