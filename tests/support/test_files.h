// File helpers for tests: a private temporary directory, whole-file reads
// and writes, and running the built tool as a user would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morv::testing {

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::filesystem::path& base);  // made in base rather than the system's temporary folder
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Names of the entries in the directory, sorted.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> readBytes(const std::string& path);
std::string readText(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);

struct ToolRun {
    int exitCode = -1;        // the process's exit status as the shell sees it (0-255)
    std::string output;       // everything it wrote to standard output, lines ending in LF
    std::string outputBytes;  // the same, byte for byte as written (Windows: its CR LF kept)
    std::string errors;       // everything it wrote to standard error, lines ending in LF
};

// Runs the built morvMaterials with args (not including its own name).
// prefix, when given, is a command (and its arguments) that runs the tool,
// such as {"prlimit", "--fsize=100"}; directory, when given, is the working
// directory it runs in; standardInput, when given, is a file that becomes its
// standard input.
ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {},
                const std::string& directory = {}, const std::string& standardInput = {});

// The bytes a text-mode stream writes for lines: LF, or CR LF on Windows.
std::string textFileBytes(const std::string& lines);

// The path of the built morvMaterials executable.
std::string toolPath();

#if defined(_WIN32)
// text (UTF-8) in UTF-16, as the system's wide calls take a path.
std::wstring wide(const std::string& text);

// The volume and 128-bit id of the file at path, or "" when they cannot be
// had: a rename gives a target the temporary's, a rewrite in place keeps its own.
std::string fileIdOf(const std::string& path);
#endif

}  // namespace morv::testing
