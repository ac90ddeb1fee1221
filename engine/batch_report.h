// What a batch tells, from any of its threads: each mesh's outcome after a
// line naming it, with its messages kept together; the paths it could not
// read; progress on a terminal; and the summary at the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/command_result.h"
#include "common/mesh_outcome.h"
#include "engine/report_console.h"
#include "messages/console.h"

namespace morv {

// What the report prints: every mesh, or (quiet) only failed ones and the end.
enum class ReportDetail { EveryMesh, FailuresOnly };
// Whether the batch writes, or only tells what it would change.
enum class BatchWrites { Yes, DryRun };
// The summary's words: a batch's, or -restoreMeshes's ("Restore summary:
// meshes restored R, unchanged U, kept K, failed F"; a dry run's begins
// "meshes that would be restored W").
enum class SummaryOf { Batch, Restore };

class BatchReport {
public:
    // Starts the progress line when standard error is a terminal.
    explicit BatchReport(ReportDetail detail = ReportDetail::EveryMesh, BatchWrites writes = BatchWrites::Yes,
                         SummaryOf summary = SummaryOf::Batch);
    BatchReport(const BatchReport&) = delete;
    BatchReport& operator=(const BatchReport&) = delete;

    // A mesh was found and will be done (counts for the progress total).
    void meshFound() { ++found_; }

    // Prints the outcome's line ("[done] <path>", "[unchanged] <path>",
    // "[kept] <path>", "[would change] <path>" or "[failed] <path>", for a
    // mesh never published too), then
    // messages, as one block; with FailuresOnly, only the blocks of meshes
    // not done (failed or kept).
    void meshFinished(const std::string& path, MeshOutcome outcome, const HeldMessages& messages);

    // A mesh in a folder without a text: passed over, only counted.
    void meshWithoutText() { ++withoutText_; }

    // A dropped path that is not used: prints "[passed over] <path>" and the
    // detail "<path>: <why>" on standard error, and counts it.
    void pathPassedOver(const std::string& path, std::string_view why);

    // The meshes done (written) so far.
    std::size_t doneSoFar() const { return done_.load(); }

    // Prints the detail "<path>: <reason>" on standard error at once.
    void pathNotRead(const std::string& path, std::string_view reason) { console_.pathNotRead(path, reason); }

    // Prints the end of the batch: a line saying it was interrupted (when it
    // was), the count of each outcome ("Batch summary: meshes done D,
    // unchanged U, kept K, without a text T, failed F"; a dry run's begins
    // "meshes that would change W, unchanged U" and counts no kept texts),
    // every failed mesh again, and every path not read; when nothing at all
    // was found, a detail saying so after commandWord. Returns Done when
    // meshes were found, none failed or was kept and every path was read,
    // Failed otherwise.
    BatchResult finish(bool interrupted, std::string_view commandWord);

    // The end of a drop, whose runs shared this report: as finish, but its
    // one summary is "Drop summary: texts applied A, texts written W,
    // unchanged U, kept K, passed over P, failed F", the first applied of
    // the meshes done counted as texts applied and the rest as texts
    // written. Returns Done when no mesh failed and every path was read
    // (kept texts and paths passed over are what a drop means), Failed
    // otherwise.
    BatchResult finishDrop(bool interrupted, std::size_t applied);

private:
    static const char* lineOf(MeshOutcome outcome);  // its line's prefix
    void count(MeshOutcome outcome);                 // under console_
    std::string progressText() const;

    std::string restoreCounts() const;

    ReportDetail detail_;
    BatchWrites writes_;
    SummaryOf summary_;
    std::atomic<std::size_t> found_{0};
    std::atomic<std::size_t> done_{0};
    std::atomic<std::size_t> unchanged_{0};
    std::atomic<std::size_t> kept_{0};
    std::atomic<std::size_t> wouldChange_{0};
    std::atomic<std::size_t> withoutText_{0};
    std::atomic<std::size_t> failed_{0};
    std::atomic<std::size_t> passedOver_{0};
    ReportConsole console_{[this] { return progressText(); }};  // last: its redraw reads the counts
};

}  // namespace morv
