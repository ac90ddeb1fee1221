// The tool's commands run in a forked copy of this test process, as
// the tool's main runs them (standard streams prepared, the interrupt
// handler that removes temporaries installed), under the file-call
// countdown (platform/file_calls.h): a fault at one chosen step of the
// tool's own code, counted without the loader's, the C library's or a
// sanitizer's calls. POSIX only (fork).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/file_calls.h"
#include "tests/support/test_files.h"

namespace morv::testing {

struct SeamRun {
    ToolRun run;                              // status, standard output and error, as runTool gives them
    std::vector<platform::FileCall> counted;  // the calls the countdown counted, in order, up to the end
    // The call that the countdown failed (FileCall::count for none, or when
    // the run ended at it): in a run of several threads, the K-th call may
    // be another call from one run to the next.
    platform::FileCall failed = platform::FileCall::count;
};

// Runs args (a command line of the tool without its name: a single-file,
// batch or -replaceNames command) in a child under countdown, in directory
// when one is given. The child ends with the tool's status (255 done, 254
// failed for the single-file commands), 128 + signal when a signal or the
// countdown ended it.
// before, when given, runs in the child first (to set what the tool's own
// options would not: the writers' lock's wait).
SeamRun runThroughSeam(const std::vector<std::string>& args, const platform::Countdown& countdown,
                       const std::string& directory = "", const std::function<void()>& before = {});

// Starts args in a child as runThroughSeam runs it, with no countdown and
// without waiting; its standard output and error go to /dev/null. Returns
// the child's process id, for waitForExit (tests/support/process.h).
int startThroughSeam(const std::vector<std::string>& args, const std::string& directory,
                     const std::function<void()>& before = {});

// The calls in set that a run of args makes when nothing fails, in order.
std::vector<platform::FileCall> callsOfRun(const std::vector<std::string>& args, platform::FileCallSet set,
                                           const std::string& directory = "");

}  // namespace morv::testing
