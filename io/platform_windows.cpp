// The Windows side of the platform layer.
#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include "io/platform.h"

namespace morv::platform {

std::uint32_t lastSystemError() {
    // The C runtime keeps the system's code of a failed file call in
    // _doserrno; calls made straight to the system leave it in GetLastError.
    const DWORD error = GetLastError();
    // The thread's last-error value wins and _doserrno is read only when it is zero. Both are
    // overwritten by later calls, so ask right after the failure.
    if (error != 0) return static_cast<std::uint32_t>(error);
    return static_cast<std::uint32_t>(_doserrno);
}

std::string systemErrorText(std::uint32_t code) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the fifth
    // argument, hence the cast of a char** to char*; LocalFree must release it. IGNORE_INSERTS
    // leaves placeholders such as %1 alone, as no arguments are passed for them.
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words = length != 0 && text != nullptr ? std::string(text, length) : std::string();
    if (text != nullptr) LocalFree(text);
    // System messages end in a line break, so "Access is denied.\r\n" becomes "Access is denied."
    // and fits inside a one-line message.
    for (char& c : words)
        if (c == '\r' || c == '\n') c = ' ';
    while (!words.empty() && words.back() == ' ') words.pop_back();
    // A code the system has no text for still gives something to print: 99999 would become "error
    // 99999".
    if (words.empty()) return "error " + std::to_string(code);
    return words;
}

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

unsigned long processId() { return static_cast<unsigned long>(_getpid()); }

std::FILE* openForReading(const char* path) { return std::fopen(path, "rb"); }

std::FILE* binaryStandardInput() {
    // In text mode the runtime would turn CR LF into LF and take a Ctrl+Z byte as the end of
    // input, which corrupts binary data.
    _setmode(_fileno(stdin), _O_BINARY);
    return stdin;
}

// Returns null instead of throwing when memory runs out, so the caller must check. The block has
// to go back through releaseFileBlock, which matches the array form of new.
std::uint8_t* allocateFileBlock(std::size_t length) { return new (std::nothrow) std::uint8_t[length]; }

void releaseFileBlock(std::uint8_t* block, std::size_t) { delete[] block; }

// Measures by seeking to the end and then rewinds, so a successful call leaves the stream at its
// start. The 64-bit calls are needed because long has 32 bits on Windows, too few for files of 2
// GiB and more. length is set only on success.
bool fileLength(std::FILE* stream, std::uint64_t& length) {
    if (_fseeki64(stream, 0, SEEK_END) != 0) return false;
    const __int64 end = _ftelli64(stream);
    if (end < 0 || _fseeki64(stream, 0, SEEK_SET) != 0) return false;
    length = static_cast<std::uint64_t>(end);
    return true;
}

bool readAt(std::FILE* stream, std::uint64_t offset, void* into, std::size_t length) {
    if (_fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) != 0) return false;
    // Reading one item of length bytes makes a short read count as a failure. Zero is tested first
    // because fread returns 0 for an empty item, which would look like an error.
    if (length == 0 || std::fread(into, length, 1, stream) == 1) return true;
    if (std::ferror(stream) == 0) SetLastError(0);  // the file ended first: no system reason
    return false;
}

// A bounded loop: pieces of at most 1 MiB through the streams.
bool copyRange(std::FILE* from, std::uint64_t offset, std::uint64_t length, std::FILE* to) {
    constexpr std::size_t piece = std::size_t{1} << 20;
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(length, piece));
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size == 0 ? 1 : size]);
    // A range of 2.5 MiB goes in pieces of 1, 1 and 0.5 MiB. On failure the pieces already written
    // stay in the output.
    while (length > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, size));
        if (!readAt(from, offset, buffer.get(), n) || std::fwrite(buffer.get(), n, 1, to) != 1) return false;
        offset += n;
        length -= n;
    }
    return true;
}

TargetState probeTarget(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // A missing folder also counts as Missing, so that case fails later, when a file is
        // created in it. Other errors, such as denied access, mean NotWritable.
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? TargetState::Missing
                                                                                : TargetState::NotWritable;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TargetState::NotRegular;
    // Opened without _O_CREAT or _O_TRUNC, so the probe neither creates the file nor changes its
    // contents. It catches what the attributes alone don't show, such as another program holding
    // the file without sharing it.
    const int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY);
    if (fd < 0) return TargetState::NotWritable;
    _close(fd);
    return TargetState::Writable;
}

bool finalTarget(const std::string& path, std::string& target) {
    target = path;
    return true;
}

CreateResult createNewFile(const std::string& path, bool textMode, std::FILE*& stream) {
    // _O_EXCL with _O_CREAT makes the check for an existing file and the creation one step, so two
    // processes cannot both get the same name.
    const int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | (textMode ? _O_TEXT : _O_BINARY),
                         _S_IREAD | _S_IWRITE);
    // A taken name is told apart from other failures because the caller can try another name.
    if (fd < 0) return errno == EEXIST ? CreateResult::NameTaken : CreateResult::Failed;
    stream = _fdopen(fd, textMode ? "w" : "wb");
    if (stream == nullptr) {
        // The descriptor is still ours when _fdopen fails. It is closed before the unlink because
        // Windows refuses to delete a file the runtime holds open.
        _close(fd);
        _unlink(path.c_str());
        return CreateResult::Failed;
    }
    return CreateResult::Created;
}

void copyAccessOf(const std::string&, std::FILE*) {}

// Reaches only bytes already handed to the system, so the stream must be flushed with fflush
// first.
int syncToDisk(std::FILE* stream) { return _commit(_fileno(stream)) == 0 ? 0 : -1; }

// Windows has no sync of a whole volume for programs without administrator
// rights: each file is opened again and flushed.
int syncFilesTogether(const std::vector<std::string>& paths) {
    int result = 0;
    for (const std::string& path : paths) {
        const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        // FlushFileBuffers needs a handle with write access. Sharing everything lets the open
        // succeed beside other users of the file that share it too.
        const HANDLE file =
            CreateFileA(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // A failure is remembered but the loop goes on, so the remaining files are still
            // flushed.
            result = -1;
            continue;
        }
        if (!FlushFileBuffers(file)) result = -1;
        CloseHandle(file);
    }
    return result;
}

int replaceFile(const std::string& from, const std::string& to) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails rather than turning into a
    // copy, so both paths must be on one volume.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}

void syncDirectoryOf(const std::string&) {}  // MOVEFILE_WRITE_THROUGH covers it

namespace {

// A name that Windows gives to a device in every folder, whatever its
// extension: CON, CONOUT$, NUL, PRN, AUX, COM1-COM9, LPT1-LPT9.
bool isDeviceName(const char* path) {
    // Ends up just after the last separator or colon: "C:\out\nul.txt" gives "nul.txt", whose base
    // below is "NUL".
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (isPathSeparator(*p) || *p == ':') name = p + 1;
    std::string base;
    for (const char* p = name; *p != '\0' && *p != '.'; ++p) base += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (const char* device : {"CON", "CONOUT$", "NUL", "PRN", "AUX"})
        if (base == device) return true;
    // The length test keeps COM10 out, and the digit test keeps COM0 out.
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

}  // namespace

// Judges by the spelling alone and opens nothing, so a folder or a missing file also comes back as
// File.
OutputPath classifyOutputPath(const char* path, int&) {
    // \\.\ opens the device namespace: named pipes, consoles, drives.
    if (std::strncmp(path, "\\\\.\\", 4) == 0 || std::strncmp(path, "//./", 4) == 0 || isDeviceName(path))
        return OutputPath::Device;
    return OutputPath::File;
}

std::FILE* openDescriptorForWriting(int descriptor) {
    // The stream gets a duplicate, so closing it leaves the caller's descriptor open.
    const int copy = _dup(descriptor);
    if (copy < 0) return nullptr;
    _setmode(copy, _O_TEXT);  // the material text has the platform's line ends
    std::FILE* stream = _fdopen(copy, "w");
    if (stream == nullptr) _close(copy);
    return stream;
}

std::FILE* openDeviceForWriting(const char* path) { return std::fopen(path, "w"); }

bool isSameFile(const char* a, const char* b) {
    auto identify = [](const char* path, BY_HANDLE_FILE_INFORMATION& info) {
        // Access 0 asks only for the file's information, so no read permission is needed;
        // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened too.
        const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const bool known = GetFileInformationByHandle(file, &info) != 0;
        CloseHandle(file);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION first {};
    BY_HANDLE_FILE_INFORMATION second {};
    // A path that cannot be opened, such as an output that does not exist yet, is the same as
    // nothing.
    if (!identify(a, first) || !identify(b, second)) return false;
    // The index is unique only within its volume, so the serial number must match as well. Two
    // spellings or hard links of one file compare equal.
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

void prepareStandardStreams() {}  // no SIGPIPE; writes to a closed pipe just fail

void failWritesPastFileSizeLimit() {}  // no SIGXFSZ: such a write just fails

void removeFile(const std::string& path) { _unlink(path.c_str()); }

void removeFileNow(const char* path) { DeleteFileA(path); }

// True for other character devices too, such as NUL, not just for a console.
bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

namespace {

void (*interruptHandler)(int) = nullptr;
std::atomic<bool> interruptsHeld{false};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    while (interruptsHeld.load()) Sleep(1);  // the main thread is between creating and tracking a temporary
    switch (event) {
    case CTRL_C_EVENT:
        interruptHandler(SIGINT);
        return TRUE;
    case CTRL_BREAK_EVENT:
        interruptHandler(SIGBREAK);
        return TRUE;
    // The system ends the process soon after these events, whatever is returned, so the handler
    // has little time.
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        interruptHandler(SIGTERM);
        return TRUE;
    default:
        // Passes the event on to the next registered handler.
        return FALSE;
    }
}

}  // namespace

void installInterruptHandler(void (*handler)(int)) {
    // Stored before registration, because an event may arrive at once and onConsoleEvent calls the
    // pointer without a null test.
    interruptHandler = handler;
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

// One flag, not a count: holds do not nest, and the first release ends them all.
void holdInterrupts(Hold hold) { interruptsHeld.store(hold == Hold::Begin); }

void endBySignal(int) {
    // What a console program that Ctrl+C ended returns.
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace morv::platform
