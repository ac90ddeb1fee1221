/*
 * Turns failures around a batch's start and walk into a message and a return value, so that the
 * caller can choose how the run ends. The publisher is started before the workers, which hand
 * their meshes to it, and the walk comes last.
 */
#include "commands/batch_steps.h"

#include <system_error>
#include <utility>

#include "commands/batch.h"
#include "commands/command_details.h"
#include "commands/worker_threads.h"
#include "messages/console.h"
#include "platform/platform.h"

namespace morv {

bool startPublisher(std::optional<GroupPublisher>& publisher, PublishedMesh finished, unsigned threads,
                    std::string_view commandWord) {
    // Only system_error becomes false; another exception, such as bad_alloc, passes on to
    // runToItsEnd, which tells it.
    try {
        publisher.emplace(std::move(finished), publisherCapacityFor(threads, platform::raiseOpenFileLimit()), threads);
        return true;
    } catch (const std::system_error& error) {
        detailMessage(commandWord, detail::noThreadStarted(error.code().message()));
        return false;
    }
}

std::vector<std::jthread> startWorkers(unsigned threads, const std::function<void()>& work,
                                       std::string_view commandWord) {
    std::string notStarted;
    // The lambda keeps its own copy of work: the threads outlive this call, and runBatch passes a
    // temporary.
    std::vector<std::jthread> workers = startThreads(
        threads, [work] { runGuarded(work); }, notStarted);
    if (workers.empty()) detailMessage(commandWord, detail::noThreadStarted(notStarted));
    return workers;
}

WalkEnd walkGuarded(const std::vector<std::string>& paths, const MeshWalkCalls& calls, std::string_view commandWord) {
    try {
        walkMeshes(paths, calls);
        return WalkEnd::Finished;
    } catch (...) {
        tellCaughtException(commandWord);
        return WalkEnd::Stopped;
    }
}

}  // namespace morv
