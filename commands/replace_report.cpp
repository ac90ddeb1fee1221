#include "commands/replace_report.h"

#include <chrono>
#include <condition_variable>
#include <system_error>

#include "commands/command_details.h"
#include "commands/report_names.h"
#include "messages/message_texts.h"
#include "platform/platform.h"

namespace morv {
namespace {

constexpr std::chrono::milliseconds redrawInterval{250};

// A path on a report line, with its control bytes escaped, so that no name
// can start a line of its own or move the cursor.
void printLine(const char* prefix, std::string_view path) {
    const std::string line = std::string(prefix).append(printableName(path));
    streamMessage(line.c_str());
}

}  // namespace

ReplaceReport::ReplaceReport(bool quiet) : quiet_(quiet), outputOnTerminal_(platform::isTerminal(stdout)) {
    try {
        if (platform::isTerminal(stderr)) redraw_ = std::jthread([this](std::stop_token stop) { redrawEvery(stop); });
    } catch (const std::system_error&) {
        // no thread to spare: no progress line
    }
}

ReplaceReport::~ReplaceReport() {
    redraw_.request_stop();
    if (redraw_.joinable()) redraw_.join();
    std::lock_guard lock(console_);
    progress_.clear();
}

std::string ReplaceReport::progressText() const {
    return std::to_string(changed_.load() + unchanged_.load() + failed_.load()) + " / " +
           std::to_string(found_.load()) + " meshes, " + std::to_string(failed_.load()) + " failed";
}

void ReplaceReport::redrawEvery(std::stop_token stop) {
    std::mutex sleepLock;
    std::condition_variable_any sleeper;
    std::unique_lock sleeping(sleepLock);
    while (true) {
        sleeper.wait_for(sleeping, stop, redrawInterval, [] { return false; });
        if (stop.stop_requested()) return;
        std::lock_guard lock(console_);
        progress_.draw(progressText());
    }
}

void ReplaceReport::meshFinished(const std::string& path, MeshEditOutcome outcome, const HeldMessages& messages,
                                 const ChangeLines& changes) {
    std::lock_guard lock(console_);
    switch (outcome) {
    case MeshEditOutcome::Unchanged: ++unchanged_; return;
    case MeshEditOutcome::Changed:
        ++changed_;
        names_ += changes.size();
        if (quiet_) return;
        if (outputOnTerminal_ || messages.hasDetails()) progress_.clear();
        printLine(text::replaceMeshChanged, path);
        messages.print();
        for (const std::string& line : changes) formattedMessage("%s", line.c_str());
        std::fflush(stdout);
        return;
    case MeshEditOutcome::Failed:
        ++failed_;
        failedMeshes_.push_back(path);
        if (outputOnTerminal_ || messages.hasDetails()) progress_.clear();
        printLine(text::batchMeshFailed, path);
        messages.print();
        return;
    }
}

void ReplaceReport::pathNotRead(const std::string& path, std::string_view reason) {
    std::lock_guard lock(console_);
    progress_.clear();
    std::fflush(stdout);
    detailMessage(path, reason);
    notRead_.push_back(path);
}

ReplaceResult ReplaceReport::finish(bool interrupted, std::string_view commandWord) {
    redraw_.request_stop();
    if (redraw_.joinable()) redraw_.join();
    std::lock_guard lock(console_);
    progress_.clear();
    if (interrupted) streamMessage(text::batchInterrupted);
    const std::size_t changed = changed_.load();
    const std::size_t failed = failed_.load();
    const std::string counts = "meshes changed " + std::to_string(changed) + ", unchanged " +
                               std::to_string(unchanged_.load()) + ", failed " + std::to_string(failed) +
                               "; names changed " + std::to_string(names_.load());
    streamMessage((text::replaceSummaryPrefix + counts).c_str());
    for (const std::string& path : failedMeshes_) printLine(text::batchFailedMesh, path);
    for (const std::string& path : notRead_) printLine(text::batchPathNotRead, path);
    if (found_.load() == 0 && !interrupted) detailMessage(commandWord, detail::noMeshFound);
    return changed > 0 && failed == 0 && notRead_.empty() ? ReplaceResult::NamesChanged
                                                          : ReplaceResult::NothingChangedOrFailed;
}

}  // namespace morv
