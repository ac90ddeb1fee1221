// runTool and text-mode bytes on POSIX systems.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "tests/support/test_files.h"

namespace morv::testing {

std::string textFileBytes(const std::string& lines) { return lines; }

// Reads standard output to its end before waiting: a tool that filled the pipe would block, and
// waiting first would then never return.
ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& prefix,
                const std::string& directory, const std::string& standardInput) {
    std::vector<std::string> command = prefix;
    command.push_back(toolPath());
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Taken only once command is complete, since adding words could move the strings these
    // pointers lead to.
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
    // Standard error goes to an unnamed file, read once the tool has ended,
    // so that neither stream can block the other.
    std::FILE* errorFile = std::tmpfile();
    if (errorFile == nullptr) throw std::runtime_error("tmpfile");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        // The directory is entered first, so a relative standardInput is looked up inside it.
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
        if (!standardInput.empty()) {
            const int input = open(standardInput.c_str(), O_RDONLY);
            if (input < 0 || dup2(input, 0) < 0) _exit(126);
            close(input);
        }
        dup2(pipeEnds[1], 1);
        dup2(fileno(errorFile), 2);
        // Descriptor 1 is now a copy of the writing end, so the originals are not passed on to the
        // tool.
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While this process kept a writing end open, the read loop below would never see the end of
    // the output.
    close(pipeEnds[1]);
    ToolRun run;
    char chunk[4096];
    for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        run.output.append(chunk, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The child wrote through the same file offset, which now stands at the end.
    std::rewind(errorFile);
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, errorFile)) > 0;) run.errors.append(chunk, n);
    std::fclose(errorFile);
    run.outputBytes = run.output;
    return run;
}

}  // namespace morv::testing
