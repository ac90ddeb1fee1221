/*
 * Counts how each mesh of a batch ended, prints its line and messages, and closes with a summary
 * and the command's result. Workers' outcomes come in through meshFinished, which prints and
 * counts under the console's lock; the counters are atomic, so progressText can read them without
 * taking that lock. A run ends with finish, or finishDrop for a drop, and both draw the result
 * from the same counters the summary shows.
 */
#include "engine/batch_report.h"

#include "common/command_details.h"
#include "messages/message_texts.h"

namespace morv {

BatchReport::BatchReport(ReportDetail detail, BatchWrites writes, SummaryOf summary)
    : detail_(detail), writes_(writes), summary_(summary) {}

std::string BatchReport::restoreCounts() const {
    const auto count = [](const std::atomic<std::size_t>& n) { return std::to_string(n.load()); };
    const std::string first = writes_ == BatchWrites::DryRun ? text::restoreSummaryWouldRestore + count(wouldChange_)
                                                             : text::restoreSummaryRestored + count(done_);
    return first + text::batchSummaryUnchanged + count(unchanged_) + text::batchSummaryKept + count(kept_) +
           text::batchSummaryFailed + count(failed_);
}

// Failed meshes are part of the finished number too: 3 done, 1 unchanged and 1 failed of 8 found
// reads "5 / 8 meshes, 1 failed". The counters are loaded one after another, so a text made while
// meshes finish may mix moments.
std::string BatchReport::progressText() const {
    const std::size_t finished = done_.load() + unchanged_.load() + kept_.load() + wouldChange_.load() + failed_.load();
    return std::to_string(finished) + " / " + std::to_string(found_.load()) + " meshes, " +
           std::to_string(failed_.load()) + " failed";
}

// A mesh still Waiting when it is told never reached an outcome, so it reads as failed; count must
// sort outcomes the same way, or the lines and the summary would disagree.
const char* BatchReport::lineOf(MeshOutcome outcome) {
    switch (outcome) {
    case MeshOutcome::Done: return text::batchMeshDone;
    case MeshOutcome::Unchanged: return text::batchMeshUnchanged;
    case MeshOutcome::Kept: return text::batchMeshKept;
    case MeshOutcome::WouldChange: return text::batchMeshWouldChange;
    case MeshOutcome::Waiting:
    case MeshOutcome::Failed: return text::batchMeshFailed;
    }
    return text::batchMeshFailed;
}

void BatchReport::count(MeshOutcome outcome) {
    switch (outcome) {
    case MeshOutcome::Done: ++done_; return;
    case MeshOutcome::Unchanged: ++unchanged_; return;
    case MeshOutcome::Kept: ++kept_; return;
    case MeshOutcome::WouldChange: ++wouldChange_; return;
    case MeshOutcome::Waiting:
    case MeshOutcome::Failed: ++failed_; return;
    }
}

// The lock is held to the end, so one mesh's line and its messages are not split by another's.
void BatchReport::meshFinished(const std::string& path, MeshOutcome outcome, const HeldMessages& messages) {
    const auto lock = console_.hold();
    const bool failed = outcome == MeshOutcome::Failed || outcome == MeshOutcome::Waiting;
    // A kept text leaves its mesh not done, as a failure does: quiet shows it.
    const bool notDone = failed || outcome == MeshOutcome::Kept;
    const bool shown = detail_ != ReportDetail::FailuresOnly || notDone;
    // What needs memory comes before the mesh is counted: a mesh told again
    // after memory ran out here is counted and listed once.
    const std::string line = shown ? nameLine(lineOf(outcome), path) : std::string();
    if (failed) console_.noteFailed(path);
    count(outcome);
    // A quiet run leaves here for done, unchanged and would-change meshes: they are counted, but
    // their held messages are not printed.
    if (!shown) return;
    console_.clearFor(messages);
    streamMessage(line.c_str());
    messages.print();
}

void BatchReport::pathPassedOver(const std::string& path, std::string_view why) {
    const auto lock = console_.hold();
    ++passedOver_;
    HeldMessages messages;
    {
        // The detail is captured first and printed after the name line; the block ends the capture
        // before that line is written.
        MessageCapture capture(messages);
        detailMessage(path, why);
    }
    console_.clearFor(messages);
    printNameLine(text::dropPassedOver, path);
    messages.print();
}

BatchResult BatchReport::finishDrop(bool interrupted, std::size_t applied) {
    const auto lock = console_.beginSummary(interrupted);
    const auto count = [](std::size_t n) { return std::to_string(n); };
    const std::size_t done = done_.load();
    // done_ holds applied and exported meshes together, and applied is the caller's figure. With 7
    // done and 3 applied the summary says 3 and 4; 9 applied is cut to 7, as the unsigned 7 - 9
    // below would wrap to a huge number.
    const std::size_t appliedNow = applied < done ? applied : done;
    const std::string counts = text::dropSummaryApplied + count(appliedNow) + text::dropSummaryWritten +
                               count(done - appliedNow) + text::dropSummaryUnchanged + count(unchanged_.load()) +
                               text::dropSummaryKept + count(kept_.load()) + text::dropSummaryPassedOver +
                               count(passedOver_.load()) + text::dropSummaryFailed + count(failed_.load());
    printNameLine(text::dropSummaryPrefix, counts);
    console_.listFailedAndNotRead();
    // Unlike finish, a kept text or a drop that reached no mesh does not make the result Failed.
    return failed_.load() == 0 && console_.everyPathRead() ? BatchResult::Done : BatchResult::Failed;
}

BatchResult BatchReport::finish(bool interrupted, std::string_view commandWord) {
    const auto lock = console_.beginSummary(interrupted);
    const auto count = [](const std::atomic<std::size_t>& n) { return std::to_string(n.load()); };
    const std::string first = writes_ == BatchWrites::DryRun ? text::batchSummaryWouldChange + count(wouldChange_)
                                                             : text::batchSummaryDone + count(done_);
    std::string counts = first + text::batchSummaryUnchanged + count(unchanged_);
    // A dry run's summary leaves out the kept count, though a kept mesh would still fail the
    // result below.
    if (writes_ == BatchWrites::Yes) counts += text::batchSummaryKept + count(kept_);
    counts += text::batchSummaryWithoutText + count(withoutText_) + text::batchSummaryFailed + count(failed_);
    if (summary_ == SummaryOf::Restore) {
        printNameLine(text::restoreSummaryPrefix, restoreCounts());
    } else {
        printNameLine(text::batchSummaryPrefix, counts);
    }
    console_.listFailedAndNotRead();
    // Meshes without a text count as reached: a folder with 4 of them and nothing else ends as
    // Done, not as "no mesh found". An interrupted run that reached none skips that message, as
    // the walk may have been cut short, but still returns Failed.
    const std::size_t reached = found_.load() + withoutText_.load();
    if (reached == 0 && !interrupted) detailMessage(commandWord, detail::noMeshFound);
    const bool allWell = reached > 0 && failed_.load() == 0 && kept_.load() == 0 && console_.everyPathRead();
    return allWell ? BatchResult::Done : BatchResult::Failed;
}

}  // namespace morv
