#include "commands/batch_report.h"

#include <chrono>
#include <condition_variable>

#include "commands/command_details.h"
#include "messages/message_texts.h"
#include "platform/platform.h"

namespace morv {
namespace {

constexpr std::chrono::milliseconds redrawInterval{250};

void printLine(const char* prefix, std::string_view rest) {
    const std::string line = std::string(prefix).append(rest);
    streamMessage(line.c_str());
}

}  // namespace

BatchReport::BatchReport() : outputOnTerminal_(platform::isTerminal(stdout)) {
    if (platform::isTerminal(stderr)) redraw_ = std::jthread([this](std::stop_token stop) { redrawEvery(stop); });
}

BatchReport::~BatchReport() {
    redraw_.request_stop();
    if (redraw_.joinable()) redraw_.join();
    std::lock_guard lock(console_);
    progress_.clear();
}

std::string BatchReport::progressText() const {
    return std::to_string(done_.load() + failed_.load()) + " / " + std::to_string(found_.load()) + " meshes, " +
           std::to_string(failed_.load()) + " failed";
}

void BatchReport::redrawEvery(std::stop_token stop) {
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

void BatchReport::meshFinished(const std::string& path, MeshOutcome outcome, const HeldMessages& messages) {
    std::lock_guard lock(console_);
    if (outputOnTerminal_ || messages.hasDetails()) progress_.clear();
    if (outcome == MeshOutcome::Done) {
        ++done_;
        printLine(text::batchMeshDone, path);
    } else {
        ++failed_;
        failedMeshes_.push_back(path);
        printLine(text::batchMeshFailed, path);
    }
    messages.print();
}

void BatchReport::pathNotRead(const std::string& path, std::string_view reason) {
    std::lock_guard lock(console_);
    progress_.clear();
    std::fflush(stdout);
    detailMessage(path, reason);
    notRead_.push_back(path);
}

BatchResult BatchReport::finish(bool interrupted, std::string_view commandWord) {
    redraw_.request_stop();
    if (redraw_.joinable()) redraw_.join();
    std::lock_guard lock(console_);
    progress_.clear();
    if (interrupted) streamMessage(text::batchInterrupted);
    const std::size_t done = done_.load();
    const std::size_t failed = failed_.load();
    printLine(text::batchSummaryPrefix,
              "meshes done " + std::to_string(done) + ", failed " + std::to_string(failed));
    for (const std::string& path : failedMeshes_) printLine(text::batchFailedMesh, path);
    for (const std::string& path : notRead_) printLine(text::batchPathNotRead, path);
    if (done + failed == 0 && !interrupted) detailMessage(commandWord, detail::noMeshFound);
    return (done > 0 && failed == 0 && notRead_.empty()) ? BatchResult::Done : BatchResult::Failed;
}

}  // namespace morv
