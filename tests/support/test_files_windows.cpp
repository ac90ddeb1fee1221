// runTool and text-mode bytes on Windows.
#include <cstdio>
#include <stdexcept>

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

// Through the command interpreter, as a batch file would run it. Only the
// low eight bits of the status are kept, as a POSIX shell sees them.
ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& prefix,
                const std::string& directory) {
    if (!prefix.empty()) throw std::runtime_error("prefix commands are not available on Windows");
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on
    // operator+ with a literal on the left here.
    std::string command = "\"";
    if (!directory.empty()) command.append("cd /d \"").append(directory).append("\" && ");
    command.append("\"").append(toolPath()).append("\"");
    for (const std::string& a : args) command.append(" \"").append(a).append("\"");
    command += "\"";
    ToolRun run;
    std::FILE* pipe = _popen(command.c_str(), "rb");
    if (pipe == nullptr) throw std::runtime_error("cannot start " + command);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.output.append(chunk, n);
    run.exitCode = _pclose(pipe) & 0xFF;
    // Standard output is in text mode there: each line end arrives as CR LF.
    std::string lines;
    for (std::size_t i = 0; i < run.output.size(); ++i)
        if (!(run.output[i] == '\r' && i + 1 < run.output.size() && run.output[i + 1] == '\n')) lines += run.output[i];
    run.output = lines;
    return run;
}

}  // namespace morv::testing
