/*
 * Forks children that run a command or a function, and turns their wait status into one number the
 * way a shell does. Both command starters share one fork-and-exec helper, whose child reports a
 * failed setup as exit code 126 and a failed exec as 127. A started process is to be waited for
 * once, since waiting reaps it.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/test_files.h"

namespace morv::testing {

int waitForExit(pid_t process) {
    int status = 0;
    if (waitpid(process, &status, 0) != process) throw std::runtime_error("waitpid");
    // A child ended by SIGKILL (9) gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int runInChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    // _exit skips exit handlers and stdio flushing, so output buffered before the fork is not
    // written a second time by the copy.
    if (child == 0) _exit(body());
    return waitForExit(child);
}

namespace {

pid_t startCommand(std::vector<std::string> command, const std::string& directory, int standardOutput) {
    std::vector<char*> argv;
    // The pointers borrow from command, which must stay unchanged until the exec.
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0) _exit(126);
        dup2(null, 2);
        if (standardOutput < 0) {
            close(1);
        } else if (standardOutput != 1) {
            dup2(standardOutput, 1);
        }
        for (int fd = 3; fd < 256; ++fd) close(fd);  // nothing of the test's reaches the tool
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

}  // namespace

int runShell(const std::string& script, const std::string& directory) {
    setenv("TOOL", toolPath().c_str(), 1);
    return waitForExit(startCommand({"bash", "-c", script}, directory, 1));
}

pid_t startTool(const std::vector<std::string>& args, const std::string& directory, int standardOutput) {
    std::vector<std::string> command = {toolPath()};
    command.insert(command.end(), args.begin(), args.end());
    return startCommand(command, directory, standardOutput);
}

}  // namespace morv::testing
