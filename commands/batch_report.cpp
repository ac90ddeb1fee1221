/*
 * Gathers the outcomes that worker threads hand in, prints each as one block, and sums them up at
 * the end. The mutex console_ guards the output, the progress line and the two path lists, while
 * the counters are atomic because they are also touched outside it. A separate thread redraws the
 * progress line under the same mutex. It must therefore be joined before the mutex is taken for
 * the last output.
 */
#include "commands/batch_report.h"

#include <chrono>
#include <condition_variable>
#include <system_error>

#include "commands/command_details.h"
#include "messages/message_texts.h"
#include "messages/printable_name.h"
#include "platform/platform.h"

namespace morv {
namespace {

constexpr std::chrono::milliseconds redrawInterval{250};

void printLine(const char* prefix, std::string_view rest) {
    const std::string line = std::string(prefix).append(printableName(rest));
    streamMessage(line.c_str());
}

}  // namespace

BatchReport::BatchReport(ReportDetail detail, BatchWrites writes)
    : detail_(detail), writes_(writes), outputOnTerminal_(platform::isTerminal(stdout)) {
    try {
        // Started in the body, when the members that the thread uses have been built. Without a
        // terminal redraw_ stays empty, which is why later joins ask joinable() first.
        if (platform::isTerminal(stderr)) redraw_ = std::jthread([this](std::stop_token stop) { redrawEvery(stop); });
    } catch (const std::system_error&) {
        // no thread to spare: no progress line
    }
}

BatchReport::~BatchReport() {
    // After finish() the thread is already joined, and these two lines do nothing.
    redraw_.request_stop();
    if (redraw_.joinable()) redraw_.join();
    std::lock_guard lock(console_);
    progress_.clear();
}

std::string BatchReport::progressText() const {
    // With 3 done, 1 unchanged, 1 failed and 9 found the line reads "5 / 9 meshes, 1 failed".
    const std::size_t finished = done_.load() + unchanged_.load() + kept_.load() + wouldChange_.load() + failed_.load();
    return std::to_string(finished) + " / " + std::to_string(found_.load()) + " meshes, " +
           std::to_string(failed_.load()) + " failed";
}

void BatchReport::redrawEvery(std::stop_token stop) {
    std::mutex sleepLock;
    std::condition_variable_any sleeper;
    std::unique_lock sleeping(sleepLock);
    while (true) {
        // The predicate is always false, so only the interval or a stop request ends the wait. The
        // stop token wakes it at once, which spares finish() up to 250 ms. The mutex sleepLock
        // guards no data; the wait merely needs one.
        sleeper.wait_for(sleeping, stop, redrawInterval, [] { return false; });
        if (stop.stop_requested()) return;
        std::lock_guard lock(console_);
        progress_.draw(progressText());
    }
}

// Counts as well as choosing the line, so it must be called exactly once per mesh.
const char* BatchReport::countOf(MeshOutcome outcome) {
    switch (outcome) {
    case MeshOutcome::Done: ++done_; return text::batchMeshDone;
    case MeshOutcome::Unchanged: ++unchanged_; return text::batchMeshUnchanged;
    case MeshOutcome::Kept: ++kept_; return text::batchMeshKept;
    case MeshOutcome::WouldChange: ++wouldChange_; return text::batchMeshWouldChange;
    case MeshOutcome::Failed: ++failed_; return text::batchMeshFailed;
    }
    return text::batchMeshFailed;
}

void BatchReport::meshFinished(const std::string& path, MeshOutcome outcome, const HeldMessages& messages) {
    std::lock_guard lock(console_);
    const char* line = countOf(outcome);
    if (outcome == MeshOutcome::Failed) failedMeshes_.push_back(path);
    // A kept text leaves its mesh not done, as a failure does: quiet shows it.
    const bool notDone = outcome == MeshOutcome::Failed || outcome == MeshOutcome::Kept;
    // Comes after the counting, so a quiet run still has full totals in its summary.
    if (detail_ == ReportDetail::FailuresOnly && !notDone) return;
    // Standard output sent to a file does not disturb the progress line, unless the mesh also has
    // details to show.
    if (outputOnTerminal_ || messages.hasDetails()) progress_.clear();
    printLine(line, path);
    messages.print();
}

void BatchReport::pathNotRead(const std::string& path, std::string_view reason) {
    std::lock_guard lock(console_);
    progress_.clear();
    // Pushes out buffered lines first, so that the detail appears after the meshes reported before
    // it.
    std::fflush(stdout);
    detailMessage(path, reason);
    notRead_.push_back(path);
}

BatchResult BatchReport::finish(bool interrupted, std::string_view commandWord) {
    // Joined before console_ is locked: the thread may be waiting for that mutex to draw, and
    // joining it with the mutex held would never end.
    redraw_.request_stop();
    if (redraw_.joinable()) redraw_.join();
    std::lock_guard lock(console_);
    progress_.clear();
    if (interrupted) streamMessage(text::batchInterrupted);
    const auto count = [](const std::atomic<std::size_t>& n) { return std::to_string(n.load()); };
    const std::string first = writes_ == BatchWrites::DryRun ? text::batchSummaryWouldChange + count(wouldChange_)
                                                             : text::batchSummaryDone + count(done_);
    std::string counts = first + text::batchSummaryUnchanged + count(unchanged_);
    if (writes_ == BatchWrites::Yes) counts += text::batchSummaryKept + count(kept_);
    counts += text::batchSummaryWithoutText + count(withoutText_) + text::batchSummaryFailed + count(failed_);
    printLine(text::batchSummaryPrefix, counts);
    for (const std::string& path : failedMeshes_) printLine(text::batchFailedMesh, path);
    for (const std::string& path : notRead_) printLine(text::batchPathNotRead, path);
    // Meshes without a text count as reached: a folder with three of them and nothing else gives
    // 3, so no "no mesh" detail appears and the result can be Done.
    const std::size_t reached = found_.load() + withoutText_.load();
    if (reached == 0 && !interrupted) detailMessage(commandWord, detail::noMeshFound);
    const bool allWell = reached > 0 && failed_.load() == 0 && kept_.load() == 0 && notRead_.empty();
    return allWell ? BatchResult::Done : BatchResult::Failed;
}

}  // namespace morv
