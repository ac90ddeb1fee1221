// runTool and text-mode bytes on Windows.
#include <process.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/test_files.h"

namespace morv::testing {

std::string textFileBytes(const std::string& lines) {
    std::string bytes;
    for (const char c : lines) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

namespace {

std::string withoutCarriageReturns(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

}  // namespace

// Through the command interpreter, as a batch file would run it. Only the
// low eight bits of the status are kept, as a POSIX shell sees them.
ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& prefix,
                const std::string& directory, const std::string& standardInput) {
    if (!prefix.empty()) throw std::runtime_error("prefix commands are not available on Windows");
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on
    // operator+ with a literal on the left here.
    std::string command = "\"";
    if (!directory.empty()) command.append("cd /d \"").append(directory).append("\" && ");
    command.append("\"").append(toolPath()).append("\"");
    for (const std::string& a : args) command.append(" \"").append(a).append("\"");
    // Standard error goes to a file of its own beside the test's temporaries.
    static int runs = 0;
    const std::string errorFile =
        (std::filesystem::temp_directory_path() / ("morv-stderr-" + std::to_string(_getpid()) + "-" +
                                                   std::to_string(runs++) + ".txt"))
            .string();
    command.append(" 2>\"").append(errorFile).append("\"");
    if (!standardInput.empty()) command.append(" <\"").append(standardInput).append("\"");
    command += "\"";
    ToolRun run;
    std::FILE* pipe = _popen(command.c_str(), "rb");
    if (pipe == nullptr) throw std::runtime_error("cannot start " + command);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.output.append(chunk, n);
    run.exitCode = _pclose(pipe) & 0xFF;
    run.errors = readText(errorFile);
    std::error_code ignored;
    std::filesystem::remove(errorFile, ignored);
    // Both streams are in text mode there: each line end arrives as CR LF.
    run.outputBytes = run.output;
    run.output = withoutCarriageReturns(run.output);
    run.errors = withoutCarriageReturns(run.errors);
    return run;
}

}  // namespace morv::testing
