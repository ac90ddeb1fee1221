#include "tests/support/test_files.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#if defined(_WIN32)
#include <cstdio>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace morv::testing {

TempDir::TempDir() {
    std::random_device device;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("morv-test-" + std::to_string(device()) + std::to_string(attempt));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Restore rights a test may have taken away, so everything can go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string toolPath() { return MORV_TOOL_PATH; }

std::string textFileBytes(const std::string& lines) {
#if defined(_WIN32)
    std::string bytes;
    for (const char c : lines) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
#else
    return lines;
#endif
}

#if defined(_WIN32)

// Through the command interpreter, as a batch file would run it. Only the
// low eight bits of the status are kept, as a POSIX shell sees them.
ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& prefix,
                const std::string& directory) {
    if (!prefix.empty()) throw std::runtime_error("prefix commands are not available on Windows");
    std::string command = "\"";
    if (!directory.empty()) command += "cd /d \"" + directory + "\" && ";
    command += "\"" + toolPath() + "\"";
    for (const std::string& a : args) command += " \"" + a + "\"";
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

#else

ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& prefix,
                const std::string& directory) {
    std::vector<std::string> command = prefix;
    command.push_back(toolPath());
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    ToolRun run;
    char chunk[4096];
    for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) run.output.append(chunk, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

#endif

}  // namespace morv::testing
