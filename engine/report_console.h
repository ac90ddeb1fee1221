// What the reports of the batch commands share: one block of output at a
// time from any of the batch's threads, a progress line redrawn on a
// terminal, the paths that could not be read, and the failed meshes and
// those paths listed again at the end.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/progress_line.h"
#include "messages/console.h"

namespace morv {

class ReportConsole {
public:
    // Starts redrawing the progress line, with the text progressText gives,
    // every 250 ms while standard error is a terminal. progressText is
    // called under the console's lock, from another thread: what it reads
    // must outlive this object (declare it after what it reads).
    explicit ReportConsole(std::function<std::string()> progressText);
    ~ReportConsole();  // stops the redraw and clears the line
    ReportConsole(const ReportConsole&) = delete;
    ReportConsole& operator=(const ReportConsole&) = delete;

    // The console for one block of output, the redraw kept out meanwhile.
    [[nodiscard]] std::unique_lock<std::mutex> hold() { return std::unique_lock(mutex_); }

    // Under hold, before a mesh's block: clears the progress line when the
    // block would write onto it (standard output on the same screen, or
    // details among messages).
    void clearFor(const HeldMessages& messages);
    // Under hold: a failed mesh, to be listed again at the end.
    void noteFailed(const std::string& path) { failedMeshes_.push_back(path); }

    // Prints the detail "<path>: <reason>" on standard error at once, and
    // notes path to be listed again at the end.
    void pathNotRead(const std::string& path, std::string_view reason);
    bool everyPathRead() const { return notRead_.empty(); }  // under hold

    // The end: stops the progress line, clears it and holds the console;
    // prints the line saying the run was interrupted, when it was.
    [[nodiscard]] std::unique_lock<std::mutex> beginSummary(bool interrupted);
    // Under it: every failed mesh again, then every path not read.
    void listFailedAndNotRead() const;

private:
    void stopRedraw();
    void redrawEvery(std::stop_token stop);

    std::function<std::string()> progressText_;
    std::mutex mutex_;  // one block of output at a time
    ProgressLine progress_;
    bool outputOnTerminal_;                  // standard output shares the screen with the progress line
    std::vector<std::string> failedMeshes_;  // under mutex_
    std::vector<std::string> notRead_;       // under mutex_
    std::jthread redraw_;
};

// prefix, then name escaped (messages/printable_name.h), as a line on
// standard output: a name cannot start a line of its own or move the cursor.
std::string nameLine(const char* prefix, std::string_view name);  // prefix, then name escaped
void printNameLine(const char* prefix, std::string_view name);

}  // namespace morv
