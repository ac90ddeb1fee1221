/*
 * Counts the outcome of each mesh handed to it, prints the lines of changed and failed ones, and
 * turns the totals into a summary and the command's result. Worker threads and the publisher's
 * callback both call meshFinished, so counting and printing go on under the console's lock. The
 * result in finish is worked out from the counts gathered until then.
 */
#include "commands/replace_report.h"

#include "commands/command_details.h"
#include "messages/message_texts.h"

namespace morv {

ReplaceReport::ReplaceReport(bool quiet) : quiet_(quiet) {}

std::string ReplaceReport::progressText() const {
    // With 5 changed, 2 unchanged and 1 failed of 40 found, this reads "8 / 40 meshes, 1 failed".
    return std::to_string(changed_.load() + unchanged_.load() + failed_.load()) + " / " +
           std::to_string(found_.load()) + " meshes, " + std::to_string(failed_.load()) + " failed";
}

void ReplaceReport::meshFinished(const std::string& path, MeshEditOutcome outcome, const HeldMessages& messages,
                                 const ChangeLines& changes) {
    const auto lock = console_.hold();
    switch (outcome) {
    // The held messages of an unchanged mesh are dropped, whether quiet_ is set or not.
    case MeshEditOutcome::Unchanged: ++unchanged_; return;
    case MeshEditOutcome::Changed:
        ++changed_;
        names_ += changes.size();
        // Counted before this return, so that the summary is the same under quiet_; a failed mesh
        // is printed even then.
        if (quiet_) return;
        console_.clearFor(messages);
        printNameLine(text::replaceMeshChanged, path);
        messages.print();
        for (const std::string& line : changes) formattedMessage("%s", line.c_str());
        std::fflush(stdout);
        return;
    case MeshEditOutcome::Failed:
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
    const std::size_t changed = changed_.load();
    const std::size_t failed = failed_.load();
    const std::string counts = "meshes changed " + std::to_string(changed) + ", unchanged " +
                               std::to_string(unchanged_.load()) + ", failed " + std::to_string(failed) +
                               "; names changed " + std::to_string(names_.load());
    streamMessage((text::replaceSummaryPrefix + counts).c_str());
    console_.listFailedAndNotRead();
    if (found_.load() == 0 && !interrupted) detailMessage(commandWord, detail::noMeshFound);
    // One failed mesh or unread path outweighs the changes: 3 changed and 1 failed give
    // NothingChangedOrFailed.
    return changed > 0 && failed == 0 && console_.everyPathRead() ? ReplaceResult::NamesChanged
                                                                  : ReplaceResult::NothingChangedOrFailed;
}

}  // namespace morv
