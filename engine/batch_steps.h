// The steps every batch command takes around its workers: the publisher of
// the meshes it writes, the worker threads, and the walk that hands the
// meshes out, each telling its own failure after the command's word.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/backup_plan.h"
#include "engine/group_publisher.h"
#include "engine/mesh_walk.h"
#include "engine/worker_threads.h"
#include "safewrite/interrupt.h"

namespace morv {

// Starts publisher, telling each mesh to finished, with room for the
// meshes of threads workers. False after the detail "no thread started"
// when its threads could not be started.
bool startPublisher(std::optional<GroupPublisher>& publisher, PublishedMesh finished, unsigned threads,
                    std::string_view commandWord, BackupFolder* backups = nullptr);

// --backup DIR of a run over paths, before anything is written: the checks
// (planBackup, walking as the run with passOver), then, unless the run is
// dry, the folder opened into backups. Usable with both done; Refused after
// the checks' detail line; NotOpened after a detail line when the folder
// could not be made or opened.
enum class BackupStart { Usable, Refused, NotOpened };
BackupStart startBackup(const BackupRequest& request, const std::vector<std::string>& paths,
                        const std::function<bool(const FoundMesh&)>& passOver, bool dryRun,
                        std::string_view commandWord, BackupPlan& plan, std::optional<BackupFolder>& backups);

// The path below the backup folder at which the mesh found at below (its
// path below its folder) is kept: none without backups, or where an earlier
// run kept it.
std::string backupNameOf(const std::string& below, const BackupPlan& plan, const BackupFolder* backups);

// The workers of a run, at most wanted, so that all they hold stays inside
// the open-files limit (raised first to the most the process may have): a
// low limit slows the run down rather than failing its meshes. 0, after the
// detail naming the limit, when not even one mesh fits in it.
unsigned workersWithinOpenFileLimit(unsigned wanted, std::string_view commandWord);
// The same for the readers of a report.
unsigned readersWithinOpenFileLimit(unsigned wanted, std::string_view commandWord);

// Starts up to threads workers, each running work under runGuarded (see
// worker_threads.h). Returns them; none after the detail "no thread
// started" when not one could be started.
std::vector<std::jthread> startWorkers(unsigned threads, const std::function<void()>& work,
                                       std::string_view commandWord);

// How a run's start and walk ended: the walk went through every path, an
// exception (memory ran out) stopped it, or the run could not start.
enum class WalkEnd { Finished, Stopped, NotStarted };

// The end of a run: report's summary (its finish), then the end of the
// process when an interrupt asked for it. Returns the summary's result, or
// failed when an exception stopped the run.
template <typename Report, typename Result>
Result endRun(Report& report, std::string_view commandWord, bool stopped, Result failed) {
    const Result result = report.finish(interrupt::requested(), commandWord);
    interrupt::endIfRequested();
    return stopped ? failed : result;
}

// A batch command's edge: memory that runs out outside every mesh's work
// and every walk (while the run is set up: its backup folder opened, its
// manifest read) ends the command with failed after its message, rather
// than the process without a word and with its temporaries left.
template <typename Result, typename Command>
Result caughtAtTheEdge(std::string_view commandWord, Result failed, Command command) {
    try {
        return command();
    } catch (...) {
        tellCaughtException(commandWord);
        return failed;
    }
}

// A whole run: run starts the workers and walks (its workers are joined
// when it returns), then endRun prints the summary. Memory that runs out
// in run stops it, after its message, as a stopped walk does. A run that
// could not start returns failed with no summary.
template <typename Report, typename Result, typename Run>
Result runToItsEnd(Report& report, std::string_view commandWord, Result failed, Run run) {
    WalkEnd end = WalkEnd::Stopped;
    try {
        end = run();
    } catch (...) {  // memory ran out around the walk
        tellCaughtException(commandWord);
    }
    if (end == WalkEnd::NotStarted) return failed;
    return endRun(report, commandWord, end == WalkEnd::Stopped, failed);
}

}  // namespace morv
