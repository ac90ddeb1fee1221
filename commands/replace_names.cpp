#include "commands/replace_names.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/batch.h"
#include "commands/command_details.h"
#include "commands/group_publisher.h"
#include "commands/mesh_name_edit.h"
#include "commands/mesh_queue.h"
#include "commands/mesh_walk.h"
#include "commands/worker_threads.h"
#include "messages/console.h"
#include "safewrite/interrupt.h"
#include "platform/platform.h"

namespace morv {
namespace {

// Meshes found but not yet taken, at most.
constexpr std::size_t queueCapacity = 4096;

void checkMeshes(MeshQueue& queue, const NameReplacement& replacement, ReplaceReport& report) {
    while (std::optional<MeshWork> work = queue.take()) {
        const std::string& path = work->mesh;
        HeldMessages messages;
        ChangeLines changes;
        MeshEditOutcome outcome;
        {
            MessageCapture capture(messages);
            outcome = replaceNamesInMesh(path.c_str(), replacement, nullptr, changes);
        }
        report.meshFinished(path, outcome, messages, changes);
    }
}

// A mesh whose names changed goes to the publisher with its new file; one
// that failed too, so that meshes are told in the order they were taken.
void replaceInMeshes(MeshQueue& queue, const NameReplacement& replacement, GroupPublisher& publisher,
                     ReplaceReport& report) {
    while (std::optional<MeshWork> work = queue.take()) {
        const std::string& path = work->mesh;
        PendingMesh mesh;
        mesh.path = path;
        MeshEditOutcome outcome;
        {
            MessageCapture capture(mesh.messages);
            outcome = replaceNamesInMesh(path.c_str(), replacement, mesh.deferred.get(), mesh.changes);
        }
        if (outcome == MeshEditOutcome::Unchanged) {
            report.meshFinished(path, outcome, mesh.messages, mesh.changes);
            continue;
        }
        mesh.state = outcome == MeshEditOutcome::Changed ? PendingMesh::State::Waiting : PendingMesh::State::Failed;
        publisher.handIn(std::move(mesh));
    }
}

void tellPublished(ReplaceReport& report, const PendingMesh& mesh) {
    report.meshFinished(mesh.path, mesh.state == PendingMesh::State::Done ? MeshEditOutcome::Changed : MeshEditOutcome::Failed,
                        mesh.messages, mesh.changes);
}

}  // namespace

ReplaceResult runReplaceNames(const ReplaceOptions& options) {
    ReplaceReport report(options.quiet);
    MeshQueue queue(queueCapacity);
    {
        std::optional<GroupPublisher> publisher;
        if (!options.dryRun)
            publisher.emplace([&report](const PendingMesh& mesh) { tellPublished(report, mesh); },
                              publisherCapacityFor(options.threads, platform::raiseOpenFileLimit()),
                              options.threads);
        // As many threads as the system starts (see the batch commands).
        std::string notStarted;
        std::vector<std::jthread> workers = startThreads(options.threads, [&] {
            runGuarded([&] {
                if (publisher) {
                    replaceInMeshes(queue, options.replacement, *publisher, report);
                } else {
                    checkMeshes(queue, options.replacement, report);
                }
            });
        }, notStarted);
        if (workers.empty()) {
            detailMessage(options.commandWord, detail::noThreadStarted(notStarted));
            return ReplaceResult::NothingChangedOrFailed;
        }
        const MeshWalkCalls calls{
            [&](const FoundMesh& mesh) {
                if (!queue.put(MeshWork{mesh.path, {}})) return false;  // no text: the names are changed in the mesh
                report.meshFound();
                return true;
            },
            [&](const std::string& path, std::string_view reason) { report.pathNotRead(path, reason); },
        };
        walkMeshes(options.paths, calls);
        queue.close();
        workers.clear();  // they finish what they took
    }  // and the publisher publishes what they handed in
    const ReplaceResult result = report.finish(interrupt::requested(), options.commandWord);
    interrupt::endIfRequested();
    return result;
}

ReplaceResult runReplaceNamesCommand(int argc, char** argv) {
    ReplaceOptions options;
    if (parseReplaceCommandLine(argc, argv, options) != ReplaceCommandLine::Usable)
        return ReplaceResult::UnusableCommandLine;
    return runReplaceNames(options);
}

}  // namespace morv
