// Running the built tool and shell scripts around it with the real
// mechanisms: bash redirections and pipes, a chosen standard output, and a
// process to send signals to. POSIX only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace morv::testing {

// Runs script with "bash -c" in directory, with TOOL set to the built
// morvMaterials. Returns its exit status as a shell sees it (128 + signal
// when a signal ended it).
int runShell(const std::string& script, const std::string& directory);

// Starts the built tool with args in directory, its standard output on
// standardOutput (a descriptor of this process, or -1 for closed) and its
// standard error on /dev/null.
pid_t startTool(const std::vector<std::string>& args, const std::string& directory, int standardOutput);

// Waits for a process from startTool. Returns its exit status as a shell
// sees it.
int waitForExit(pid_t process);

// Runs body in a forked copy of this process (for what changes the whole
// process: its interrupt handlers, a signal, its end) and ends that copy
// with body's result. Returns the copy's exit status as a shell sees it.
int runInChild(const std::function<int()>& body);

}  // namespace morv::testing
