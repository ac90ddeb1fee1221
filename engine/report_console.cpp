/*
 * Keeps the output of several threads apart with one mutex, while a background thread redraws the
 * progress line under that same mutex. Printing clears the line where output would land on it, and
 * the next redraw brings it back. The summary first stops that thread, then holds the mutex while
 * the collected paths are listed.
 */
#include "engine/report_console.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <system_error>
#include <utility>

#include "messages/message_texts.h"
#include "messages/printable_name.h"
#include "platform/platform.h"

namespace morv {
namespace {

constexpr std::chrono::milliseconds redrawInterval{250};

}  // namespace

std::string nameLine(const char* prefix, std::string_view name) {
    return std::string(prefix).append(printableName(name));
}

void printNameLine(const char* prefix, std::string_view name) { streamMessage(nameLine(prefix, name).c_str()); }

ReportConsole::ReportConsole(std::function<std::string()> progressText)
    : progressText_(std::move(progressText)), outputOnTerminal_(platform::isTerminal(stdout)) {
    try {
        if (platform::isTerminal(stderr)) redraw_ = std::jthread([this](std::stop_token stop) { redrawEvery(stop); });
    } catch (const std::system_error&) {
        // no thread to spare: no progress line
    }
}

ReportConsole::~ReportConsole() {
    // Joined before mutex_ is taken: the thread locks mutex_ to draw, so joining it with the lock
    // held could wait forever.
    stopRedraw();
    std::lock_guard lock(mutex_);
    progress_.clear();
}

void ReportConsole::stopRedraw() {
    redraw_.request_stop();
    if (redraw_.joinable()) redraw_.join();
}

void ReportConsole::redrawEvery(std::stop_token stop) {
    std::mutex sleepLock;
    std::condition_variable_any sleeper;
    std::unique_lock sleeping(sleepLock);
    while (true) {
        // The predicate is never true, so a spurious wakeup draws nothing early; the wait ends
        // after 250 ms, or at once on a stop request.
        sleeper.wait_for(sleeping, stop, redrawInterval, [] { return false; });
        if (stop.stop_requested()) return;
        std::lock_guard lock(mutex_);
        progress_.draw(progressText_());
    }
}

void ReportConsole::clearFor(const HeldMessages& messages) {
    if (outputOnTerminal_ || messages.hasDetails()) progress_.clear();
}

void ReportConsole::pathNotRead(const std::string& path, std::string_view reason) {
    std::lock_guard lock(mutex_);
    progress_.clear();
    // What stdout still buffers goes out before the detail on stderr, which keeps the two in order
    // on a shared screen.
    platform::flushStream(stdout);
    detailMessage(path, reason);
    notRead_.push_back(path);
}

std::unique_lock<std::mutex> ReportConsole::beginSummary(bool interrupted) {
    stopRedraw();
    std::unique_lock lock(mutex_);
    progress_.clear();
    if (interrupted) streamMessage(text::batchInterrupted);
    return lock;
}

void ReportConsole::listFailedAndNotRead() const {
    for (const std::string& path : failedMeshes_) printNameLine(text::batchFailedMesh, path);
    for (const std::string& path : notRead_) printNameLine(text::batchPathNotRead, path);
}

}  // namespace morv
