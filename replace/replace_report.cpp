/*
 * Counts what became of each mesh, prints its lines, and at the end prints the summary and chooses
 * the command's result. meshFinished works with the console held, so the lines of one mesh stay
 * together, while progressText loads the counts without holding it. finish is meant for after the
 * last mesh, since its summary and result rest on the counts at that moment. The wording is passed
 * in, so another command can use the same report with its own words.
 */
#include "replace/replace_report.h"

#include <cstdio>
#include <string>
#include <utility>

#include "common/command_details.h"
#include "messages/message_texts.h"
#include "messages/printable_name.h"
#include "platform/files.h"

namespace morv {
namespace {

void printLines(const ChangeLines& lines) {
    // The line goes through "%s" because a name in it may hold a percent sign. No line end is
    // added, so each change line must bring its own.
    for (const std::string& line : lines) formattedMessage("%s", line.c_str());
    platform::flushStream(stdout);
}

// A changed mesh whose messages all go to standard output: its line, its
// messages and its change lines in one write, as the publisher tells the
// meshes of a group one after another on its own thread.
void printChangedBlock(const char* prefix, const std::string& path, const HeldMessages& messages,
                       const ChangeLines& changes) {
    // Only the messages' output part is put in the block, so messages with details must take the
    // other way in meshFinished.
    std::string block = std::string(prefix).append(printableName(path)).append("\n");
    block.append(messages.output());
    for (const std::string& line : changes) block.append(line);
    formattedMessage("%s", block.c_str());
    platform::flushStream(stdout);
}

}  // namespace

ReplaceReport::ReplaceReport(bool quiet, ReplaceWording wording) : quiet_(quiet), wording_(std::move(wording)) {}

ReplaceWording replaceNamesWording(bool dryRun) {
    ReplaceWording wording;
    wording.changedMesh = dryRun ? text::batchMeshWouldChange : text::replaceMeshChanged;
    // The flag is captured by value because the function is kept in the wording and called long
    // after this one has returned.
    wording.summary = [dryRun](const ReplaceCounts& counts) {
        return text::replaceSummaryPrefix +
               ((dryRun ? text::replaceSummaryWouldChange : text::replaceSummaryChanged) +
                std::to_string(counts.changed) + ", unchanged " + std::to_string(counts.unchanged) + ", failed " +
                std::to_string(counts.failed) +
                (dryRun ? text::replaceSummaryNamesWouldChange : text::replaceSummaryNamesChanged) +
                std::to_string(counts.names));
    };
    return wording;
}

std::string ReplaceReport::progressText() const {
    // The counts are loaded one after another, so while meshes finish the text may mix moments
    // slightly apart.
    return std::to_string(changed_.load() + unchanged_.load() + failed_.load()) + " / " +
           std::to_string(found_.load()) + " meshes, " + std::to_string(failed_.load()) + " failed";
}

void ReplaceReport::meshFinished(const std::string& path, MeshOutcome outcome, const HeldMessages& messages,
                                 const ChangeLines& changes) {
    const auto lock = console_.hold();
    switch (outcome) {
    // Returns before any printing, so messages held for an unchanged mesh are not shown.
    case MeshOutcome::Unchanged: ++unchanged_; return;
    case MeshOutcome::Done:
    case MeshOutcome::WouldChange:
        ++changed_;
        // Counts names by lines, which holds as long as an edit gives one line for each name
        // changed.
        names_ += changes.size();
        // Tested after counting, so a quiet run still has full numbers in its summary.
        if (quiet_) return;
        console_.clearFor(messages);
        if (messages.hasDetails()) {
            printNameLine(wording_.changedMesh, path);
            messages.print();
            printLines(changes);
        } else {
            printChangedBlock(wording_.changedMesh, path, messages, changes);
        }
        return;
    case MeshOutcome::Waiting:  // never published
    case MeshOutcome::Kept:
    case MeshOutcome::Failed:
        // Failures are printed even in a quiet run, and the path is noted for the list after the
        // summary.
        ++failed_;
        console_.noteFailed(path);
        console_.clearFor(messages);
        printNameLine(text::batchMeshFailed, path);
        messages.print();
        return;
    }
}

ReplaceResult ReplaceReport::finish(bool interrupted, std::string_view commandWord) {
    const auto lock = console_.beginSummary(interrupted);
    // Loaded once, so that the summary printed and the result returned rest on the same numbers.
    const std::size_t changed = changed_.load();
    const std::size_t failed = failed_.load();
    const ReplaceCounts counts{changed, unchanged_.load(), failed, names_.load()};
    if (wording_.summary) {
        streamMessage(wording_.summary(counts).c_str());
    } else {
        // A wording without a summary function falls back to that of a run that writes.
        streamMessage(replaceNamesWording(false).summary(counts).c_str());
    }
    console_.listFailedAndNotRead();
    // An interrupted walk may have stopped before it came to a mesh, so finding none is reported
    // only for a walk not cut short.
    if (found_.load() == 0 && !interrupted) detailMessage(commandWord, detail::noMeshFound);
    // One failure outweighs every change: five meshes changed and one failed gives
    // NothingChangedOrFailed, as does a path that could not be read.
    return changed > 0 && failed == 0 && console_.everyPathRead() ? ReplaceResult::NamesChanged
                                                                  : ReplaceResult::NothingChangedOrFailed;
}

}  // namespace morv
