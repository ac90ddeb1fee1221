// What a batch tells, from any of its threads: each mesh's outcome after a
// line naming it, with its messages kept together; the paths it could not
// read; progress on a terminal; and the summary at the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "commands/progress_line.h"
#include "commands/command_result.h"
#include "messages/console.h"

namespace morv {

enum class MeshOutcome { Done, Failed };

class BatchReport {
public:
    BatchReport();   // starts the progress line when standard error is a terminal
    ~BatchReport();  // stops it
    BatchReport(const BatchReport&) = delete;
    BatchReport& operator=(const BatchReport&) = delete;

    // A mesh was found and will be done (counts for the progress total).
    void meshFound() { ++found_; }

    // Prints "[done] <path>" or "[failed] <path>", then messages, as one block.
    void meshFinished(const std::string& path, MeshOutcome outcome, const HeldMessages& messages);

    // Prints the detail "<path>: <reason>" on standard error at once.
    void pathNotRead(const std::string& path, std::string_view reason);

    // Prints the end of the batch: a line saying it was interrupted (when it
    // was), the counts of meshes done and failed, every failed mesh again,
    // and every path not read; when nothing at all was found, a detail saying
    // so after commandWord. Returns Done when meshes were found and all
    // were done and every path was read, Failed otherwise.
    BatchResult finish(bool interrupted, std::string_view commandWord);

private:
    void redrawEvery(std::stop_token stop);
    std::string progressText() const;

    std::mutex console_;  // one block of output at a time
    ProgressLine progress_;
    bool outputOnTerminal_;  // standard output shares the screen with the progress line
    std::atomic<std::size_t> found_{0};
    std::atomic<std::size_t> done_{0};
    std::atomic<std::size_t> failed_{0};
    std::vector<std::string> failedMeshes_;  // under console_
    std::vector<std::string> notRead_;       // under console_
    std::jthread redraw_;
};

}  // namespace morv
