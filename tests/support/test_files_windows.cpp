// runTool and text-mode bytes on Windows.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/test_files.h"

namespace morv::testing {

std::wstring wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

std::string fileIdOf(const std::string& path) {
    const HANDLE file =
        CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    FILE_ID_INFO info{};
    const bool known = GetFileInformationByHandleEx(file, FileIdInfo, &info, sizeof info) != 0;
    CloseHandle(file);
    return known ? std::string(reinterpret_cast<const char*>(&info), sizeof info) : "";
}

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

// One argument as the runtime's parsing of a command line takes it back:
// quoted, with the backslashes before a quote doubled.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
    }
};

HANDLE inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// Started straight by CreateProcessW, as a program would start it: a command
// interpreter in between would be a second process to start, which a busy
// machine makes Wine fail now and then. Should Wine fail to start the tool
// itself, that start is tried again. Only the low eight bits of the status
// are kept, as a POSIX shell sees them.
ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& prefix,
                const std::string& directory, const std::string& standardInput) {
    if (!prefix.empty()) throw std::runtime_error("prefix commands are not available on Windows");
    std::wstring line;
    appendQuoted(line, wide(toolPath()));
    for (const std::string& a : args) {
        line += L' ';
        appendQuoted(line, wide(a));
    }
    // Standard error goes to a file of its own beside the test's temporaries.
    static int runs = 0;
    const std::filesystem::path errorFile =
        std::filesystem::temp_directory_path() /
        ("morv-stderr-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(runs++) + ".txt");
    Handle errors{inheritable(errorFile.wstring(), GENERIC_WRITE, CREATE_ALWAYS)};
    Handle input{inheritable(standardInput.empty() ? L"NUL" : wide(standardInput), GENERIC_READ, OPEN_EXISTING)};
    Handle readEnd;
    Handle writeEnd;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (errors.h == INVALID_HANDLE_VALUE || input.h == INVALID_HANDLE_VALUE ||
        !CreatePipe(&readEnd.h, &writeEnd.h, &inherit, 0) || !SetHandleInformation(readEnd.h, HANDLE_FLAG_INHERIT, 0))
        throw std::runtime_error("cannot make the standard streams of the tool");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.h;
    startup.hStdOutput = writeEnd.h;
    startup.hStdError = errors.h;
    PROCESS_INFORMATION process{};
    const std::wstring folder = wide(directory);
    DWORD error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::wstring mutableLine = line;
        if (CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
            error = 0;
            break;
        }
        error = GetLastError();
        std::fprintf(stderr, "the system could not start the tool (error %lu); trying again\n", error);
        Sleep(200);
    }
    if (error != 0) throw std::runtime_error("cannot start the tool: error " + std::to_string(error));
    CloseHandle(process.hThread);
    CloseHandle(writeEnd.h);  // the tool holds the only writing end now
    writeEnd.h = INVALID_HANDLE_VALUE;
    ToolRun run;
    char chunk[4096];
    for (DWORD n = 0; ReadFile(readEnd.h, chunk, sizeof chunk, &n, nullptr) && n > 0;) run.output.append(chunk, n);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(errors.h);
    errors.h = INVALID_HANDLE_VALUE;
    run.exitCode = static_cast<int>(status & 0xFF);
    run.errors = readText(errorFile.string());
    std::error_code ignored;
    std::filesystem::remove(errorFile, ignored);
    // Both streams are in text mode there: each line end arrives as CR LF.
    run.outputBytes = run.output;
    run.output = withoutCarriageReturns(run.output);
    run.errors = withoutCarriageReturns(run.errors);
    return run;
}

}  // namespace morv::testing
