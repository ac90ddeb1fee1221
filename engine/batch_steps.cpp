/*
 * Sets a run up before its meshes are worked on, turning what the system refuses into a result the
 * caller must stop on: false, zero, an empty vector or a BackupStart. The publisher's capacity and
 * the worker and reader counts are computed from the limit that raiseOpenFileLimit returns, so
 * each raises it first. Nothing is kept here between calls: publisher, plan and backups belong to
 * the caller and are filled in place.
 */
#include "engine/batch_steps.h"

#include <system_error>
#include <utility>

#include "common/command_details.h"
#include "engine/batch.h"
#include "engine/worker_threads.h"
#include "messages/console.h"
#include "platform/platform.h"

namespace morv {

bool startPublisher(std::optional<GroupPublisher>& publisher, PublishedMesh finished, unsigned threads,
                    std::string_view commandWord, BackupFolder* backups) {
    try {
        // The constructor starts the publishing thread, so a thread that cannot start throws out
        // of emplace and leaves publisher empty. Only system_error is caught; running out of
        // memory passes on to the caller.
        publisher.emplace(std::move(finished), publisherCapacityFor(threads, platform::raiseOpenFileLimit()), threads,
                          backups);
        return true;
    } catch (const std::system_error& error) {
        detailMessage(commandWord, detail::noThreadStarted(error.code().message()));
        return false;
    }
}

unsigned workersWithinOpenFileLimit(unsigned wanted, std::string_view commandWord) {
    const std::size_t limit = platform::raiseOpenFileLimit();
    const unsigned workers = workersFor(wanted, limit);
    if (workers == 0) detailMessage(commandWord, detail::openFileLimitTooLow(limit, leastOpenFiles()));
    return workers;
}

unsigned readersWithinOpenFileLimit(unsigned wanted, std::string_view commandWord) {
    const std::size_t limit = platform::raiseOpenFileLimit();
    const unsigned readers = readersFor(wanted, limit);
    if (readers == 0) detailMessage(commandWord, detail::openFileLimitTooLow(limit, leastOpenFilesToRead()));
    return readers;
}

std::vector<std::jthread> startWorkers(unsigned threads, const std::function<void()>& work,
                                       std::string_view commandWord) {
    std::string notStarted;
    std::vector<std::jthread> workers = startThreads(
        threads, [work] { runGuarded(work); }, notStarted);
    if (workers.empty()) detailMessage(commandWord, detail::noThreadStarted(notStarted));
    return workers;
}

BackupStart startBackup(const BackupRequest& request, const std::vector<std::string>& paths,
                        const std::function<bool(const FoundMesh&)>& passOver, bool dryRun,
                        std::string_view commandWord, BackupPlan& plan, std::optional<BackupFolder>& backups) {
    // The checks come before the folder is opened, so a refused run leaves backups untouched; a
    // dry run stops after them, with plan filled and backups still empty.
    if (!planBackup(request, paths, passOver, commandWord, plan)) return BackupStart::Refused;
    if (dryRun) return BackupStart::Usable;
    IoFailure why;
    backups.emplace();
    if (backups->open(request.folder, why)) return BackupStart::Usable;
    // Emptied again so that backups holds a value only when its folder is open.
    backups.reset();
    detailMessage(commandWord, detail::backupNotOpened(request.folder, why));
    return BackupStart::NotOpened;
}

std::string backupNameOf(const std::string& below, const BackupPlan& plan, const BackupFolder* backups) {
    // An empty name makes GroupPublisher::handIn skip keeping the old bytes, so a copy kept by an
    // earlier run is not replaced by newer bytes.
    if (backups == nullptr || plan.keptBefore(below)) return {};
    return below;
}

}  // namespace morv
