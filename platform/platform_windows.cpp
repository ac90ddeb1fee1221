// The Windows side of the platform layer.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <shellapi.h>
#include <sys/stat.h>

#include "platform/file_calls.h"
#include "platform/file_calls_windows.h"
#include "platform/path_parts.h"
#include "platform/platform.h"

namespace morv::platform {

std::uint32_t lastSystemError() {
    // The C runtime keeps the system's code of a failed file call in
    // _doserrno; calls made straight to the system leave it in GetLastError.
    const DWORD error = GetLastError();
    if (error != 0) return static_cast<std::uint32_t>(error);
    return static_cast<std::uint32_t>(_doserrno);
}

void setLastSystemError(std::uint32_t code) { SetLastError(static_cast<DWORD>(code)); }

std::string systemErrorText(std::uint32_t code) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words = length != 0 && text != nullptr ? std::string(text, length) : std::string();
    if (text != nullptr) LocalFree(text);
    for (char& c : words)
        if (c == '\r' || c == '\n') c = ' ';
    while (!words.empty() && words.back() == ' ') words.pop_back();
    if (words.empty()) return "error " + std::to_string(code);
    return words;
}

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

unsigned long processId() { return static_cast<unsigned long>(_getpid()); }

namespace {

// Paths are UTF-8 (the manifest makes it the process's code page); the
// system's own calls take UTF-16.
std::wstring widened(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string narrowed(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                            nullptr);
    return text;
}

bool startsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// The full form of a path, \\?\ before it, which the system takes up to
// 32,767 characters whatever the machine's long-path setting.
std::wstring longForm(const std::wstring& wide) {
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return wide;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) return wide;
    full.resize(written);
    if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The last component of path.
const char* nameIn(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (isPathSeparator(*p) || *p == ':') name = p + 1;
    return name;
}

// A name that Windows gives to a device in every folder (before Windows 11
// whatever its extension): CON, CONOUT$, NUL, PRN, AUX, COM1-COM9, LPT1-LPT9.
bool isDeviceName(const char* path) {
    std::string base;
    for (const char* p = nameIn(path); *p != '\0' && *p != '.'; ++p)
        base += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (const char* device : {"CON", "CONOUT$", "NUL", "PRN", "AUX"})
        if (base == device) return true;
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

// The device itself: its name alone, without a folder or an extension, as a
// user names it to write to it ("NUL", "CON").
bool isBareDevice(const char* path) {
    return nameIn(path) == path && std::strchr(path, '.') == nullptr && isDeviceName(path);
}

// The long form of a device's name in a folder: the folder's full path and
// then the name, which names the file (the full path of the whole would be
// the device's, \\.\CON).
std::wstring fileFormOfDeviceName(const std::wstring& wide) {
    const std::size_t cut = wide.find_last_of(L"\\/:");
    const std::wstring name = cut == std::wstring::npos ? wide : wide.substr(cut + 1);
    std::wstring folder = longForm(cut == std::wstring::npos ? L"." : wide.substr(0, cut + 1));
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder + name;
}

// The path for the system's wide calls. A path that could pass the classic
// limit of 260 characters takes its long form; so does a device's name with
// a folder or an extension (CON.staticMesh found in a folder), which is
// always a file here, never the device.
std::wstring systemPath(const std::string& path) {
    std::wstring wide = widened(path);
    if (startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) return wide;
    if (isDeviceName(path.c_str()) && !isBareDevice(path.c_str())) return fileFormOfDeviceName(wide);
    if (wide.size() < MAX_PATH - 12) return wide;
    return longForm(wide);
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Errors by which a file is held by another program for a moment: an
// antivirus or indexer that opens each new file, a cloud sync, a game that
// has it open. Access denied is among them: Windows gives it for a file that
// is still being deleted, and for a rename over a file open elsewhere.
bool heldForAMoment(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_USER_MAPPED_FILE;
}

// Calls attempt (which returns true on success and leaves the system's
// error otherwise) until it succeeds, fails for another reason, or about
// 2 s of growing waits have passed. The error of the last attempt stays.
template <typename Attempt>
bool retriedWhileHeld(Attempt attempt) {
    constexpr DWORD patience = 2000;  // ms
    DWORD waited = 0;
    for (DWORD wait = 1;; wait = wait < 256 ? wait * 2 : 256) {
        if (attempt()) return true;
        const DWORD error = GetLastError();
        if (!heldForAMoment(error) || waited >= patience) {
            SetLastError(error);
            return false;
        }
        Sleep(wait);
        waited += wait;
    }
}

// An open, retried while another program holds the file.
HANDLE openRetried(const std::wstring& path, DWORD rights, DWORD disposition, DWORD flags) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    retriedWhileHeld([&] {
        handle = windowsFileCalls().openFile(path, rights, disposition, flags);
        return handle != INVALID_HANDLE_VALUE;
    });
    return handle;
}

// The full path in its long form, which a path inside a structure (a
// rename's) needs whatever its length.
std::wstring absoluteSystemPath(const std::string& path) {
    const std::wstring wide = systemPath(path);
    return startsWith(wide, L"\\\\?\\") ? wide : longForm(wide);
}

// A binary stream for reading over handle, which it owns from here on
// (closed when no stream can be made).
std::FILE* readingStream(HANDLE handle) {
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "rb");
    if (stream == nullptr) _close(fd);
    return stream;
}

}  // namespace

// Tried again while another program holds the file (one that shares it with
// no reader); a folder is refused at once, as the runtime's open refuses it.
std::FILE* os::openForReading(const char* path) {
    const std::wstring wide = systemPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return _wfopen(wide.c_str(), L"rb");
    const HANDLE handle = openRetried(wide, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return readingStream(handle);
}

std::FILE* os::binaryStandardInput() {
    _setmode(_fileno(stdin), _O_BINARY);
    return stdin;
}

std::FILE* os::binaryStandardOutput() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    return stdout;
}

std::uint8_t* allocateFileBlock(std::size_t length) { return new (std::nothrow) std::uint8_t[length]; }

void releaseFileBlock(std::uint8_t* block, std::size_t) { delete[] block; }

bool os::fileLength(std::FILE* stream, std::uint64_t& length) {
    if (_fseeki64(stream, 0, SEEK_END) != 0) return false;
    const __int64 end = _ftelli64(stream);
    if (end < 0 || _fseeki64(stream, 0, SEEK_SET) != 0) return false;
    length = static_cast<std::uint64_t>(end);
    return true;
}

bool os::readAt(std::FILE* stream, std::uint64_t offset, void* into, std::size_t length) {
    if (_fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) != 0) return false;
    if (length == 0 || std::fread(into, length, 1, stream) == 1) return true;
    if (std::ferror(stream) == 0) SetLastError(0);  // the file ended first: no system reason
    return false;
}

// Windows copies no range of one open file into another in the kernel: the
// copy goes through the streams.
KernelCopy os::copyInKernel(std::FILE*, std::uint64_t, std::uint64_t, std::FILE*, std::uint64_t& copied) {
    copied = 0;
    return KernelCopy::Refused;
}

KernelCopy os::kernelCopyFailure(std::uint32_t code) {
    return code == ERROR_NOT_SUPPORTED ? KernelCopy::Refused : KernelCopy::Failed;
}

TargetState os::probeTarget(const std::string& path) {
    const std::wstring wide = systemPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? TargetState::Missing
                                                                                : TargetState::NotWritable;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TargetState::NotRegular;
    // The read-only attribute binds administrators too (and a process that
    // runs as root under Wine, whose Unix side would let it write).
    // The system's reason is the one it gives for opening such a file to write.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        SetLastError(ERROR_ACCESS_DENIED);
        return TargetState::NotWritable;
    }
    const HANDLE handle = openRetried(wide, GENERIC_WRITE, OPEN_EXISTING, 0);
    if (handle == INVALID_HANDLE_VALUE) return TargetState::NotWritable;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_DISK ? TargetState::Writable : TargetState::NotRegular;
}

// Opening an existing file follows a symbolic link or junction to the file
// it names, whose full path the handle then tells. (Under Wine a link made
// on the Unix side is no reparse point, so every existing file is asked.)
// A path that names nothing, a folder or a device comes back as given.
bool os::finalTarget(const std::string& path, std::string& target) {
    target = path;
    const std::wstring wide = systemPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
    const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return true;  // probeTarget tells what it is
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = 0;
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        length = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
        if (length >= final.size()) {
            final.resize(length + 1);
            length = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
        }
    }
    CloseHandle(handle);
    if (length > 0 && length < final.size()) {
        final.resize(length);
        target = narrowed(final);
    }
    return true;
}

void os::closeNative(std::intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

namespace {

HANDLE handleOf(const NativeFile& file) { return reinterpret_cast<HANDLE>(file.get()); }

std::wstring pathIn(const Folder& folder, const std::string& name) { return systemPath(folder.path + name); }

}  // namespace

bool os::openFolder(const std::string& path, Folder& folder) {
    const std::wstring wide = path.empty() ? std::wstring(L".") : systemPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // A folder that is not there is a path not found, as creating a file in it would say.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    folder.handle.reset();
    folder.path = path;
    return true;
}

// 255 UTF-16 units; a UTF-8 name never has fewer bytes than units.
std::size_t os::nameLimit(const Folder&) { return 255; }

CreateResult os::createInFolder(const Folder& folder, const std::string& name, NewFileAccess, NativeFile& file) {
    // With delete access, so that it is renamed and removed through this
    // handle; shared for deletion, so that an interrupt can remove it by name
    // while it is open. Hidden while it is a temporary.
    const HANDLE handle =
        openRetried(pathIn(folder, name), GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateResult::NameTaken
                                                                           : CreateResult::Failed;
    }
    file = NativeFile(reinterpret_cast<std::intptr_t>(handle));
    return CreateResult::Created;
}

namespace {

// handle as a file when it opened a file on disk that is not a folder (not
// a device, pipe or console); otherwise it is closed again, and none.
NativeFile regularFileOnDisk(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) return NativeFile();
    NativeFile file(reinterpret_cast<std::intptr_t>(handle));
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return NativeFile();
    return file;
}

}  // namespace

NativeFile os::openInFolder(const Folder& folder, const std::string& name, Access access) {
    const DWORD rights = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const HANDLE handle = openRetried(pathIn(folder, name), rights, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    return regularFileOnDisk(handle);
}

std::FILE* os::streamOver(NativeFile&& file, bool textMode) {
    const int fd = _open_osfhandle(file.get(), textMode ? _O_TEXT : _O_BINARY);
    if (fd < 0) return nullptr;
    file.release();  // the descriptor owns it now
    std::FILE* stream = _fdopen(fd, textMode ? "w" : "wb");
    if (stream == nullptr) _close(fd);
    return stream;
}

bool os::keepHandleOf(const NativeFile& file, NativeFile& kept) {
    HANDLE copy = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, handleOf(file), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return false;
    kept = NativeFile(reinterpret_cast<std::intptr_t>(copy));
    return true;
}

std::optional<std::size_t> os::readSome(const NativeFile& file, void* buffer, std::size_t size) {
    DWORD got = 0;
    const DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!ReadFile(handleOf(file), buffer, wanted, &got, nullptr)) return std::nullopt;
    return got;
}

bool os::writeAll(const NativeFile& file, const void* bytes, std::size_t size) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD put = 0;
        if (!WriteFile(handleOf(file), at, piece, &put, nullptr) || put == 0) return false;
        at += put;
        size -= put;
    }
    return true;
}

bool os::seekToStart(const NativeFile& file) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(handleOf(file), start, nullptr, FILE_BEGIN) != 0;
}

bool os::setLength(const NativeFile& file, std::uint64_t length) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(length);
    return SetFilePointerEx(handleOf(file), end, nullptr, FILE_BEGIN) && SetEndOfFile(handleOf(file));
}

bool os::syncFile(const NativeFile& file) { return FlushFileBuffers(handleOf(file)) != 0; }

bool os::syncToDisk(std::FILE* stream) { return _commit(_fileno(stream)) == 0; }

// NTFS writes nothing out inside a rename: nothing to start early.
void os::startWriting(std::FILE*) {}

void os::startWritingLast(std::FILE*, std::uint64_t) {}

void os::adviseReads(std::FILE*, ReadPattern) {}

// Windows has no sync of a whole volume for programs without administrator
// rights: each file is opened again and flushed. Renames are written
// through: those of renamedIn are durable already.
void os::syncFilesTogether(std::vector<FileToSync>& files, const std::vector<std::string>&) {
    for (FileToSync& file : files) {
        const HANDLE handle = CreateFileW(pathIn(*file.folder, file.name).c_str(), GENERIC_WRITE, shareAll, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        file.synced = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
        file.systemCode = file.synced ? 0 : static_cast<std::uint32_t>(GetLastError());
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
}

bool holdReplacedFileThroughRename() { return false; }

namespace {

// The FILE_RENAME_INFO of a rename by handle, with room for the new name.
// The first member is the flags of FileRenameInfoEx, whose low byte is the
// ReplaceIfExists of FileRenameInfo.
struct RenameInfo {
    DWORD flags;
    HANDLE rootDirectory;
    DWORD fileNameLength;
    WCHAR fileName[1];
};

constexpr auto fileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr auto fileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD renameReplaceIfExists = 0x1;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
constexpr DWORD renamePosixSemantics = 0x2;   // FILE_RENAME_FLAG_POSIX_SEMANTICS
constexpr DWORD dispositionDelete = 0x1;      // FILE_DISPOSITION_FLAG_DELETE
constexpr DWORD dispositionPosix = 0x2;       // FILE_DISPOSITION_FLAG_POSIX_SEMANTICS

// The answers of a system without the POSIX forms (FAT, exFAT, before
// Windows 10 1607, Wine).
bool lacksTheCall(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
           error == ERROR_CALL_NOT_IMPLEMENTED;
}

// After an access denied: a file that another program holds without
// sharing its deletion says so when it is opened for deletion.
void tellWhetherHeld(const std::wstring& path) {
    if (GetLastError() != ERROR_ACCESS_DENIED) return;
    const HANDLE probe = CreateFileW(path.c_str(), DELETE, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD error = probe == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
    SetLastError(error == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED);
}

}  // namespace

NativeFile os::openToLock(const std::string& path) {
    // Not tried again while held: a file another program holds from readers
    // is waited for by the reading itself, and has no lock of ours to take.
    const HANDLE handle = CreateFileW(systemPath(path).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    return regularFileOnDisk(handle);
}

NativeFile os::openRegularFile(const std::string& path) {
    const HANDLE handle = CreateFileW(systemPath(path).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    return regularFileOnDisk(handle);
}

// Byte-range locks bind every handle's reads and writes on Windows: the
// lock takes one byte no file reaches.
namespace {
LockAttempt tryLockFarByte(const NativeFile& file, DWORD kind) {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFF0u;
    at.OffsetHigh = 0x7FFFFFFFu;
    if (LockFileEx(handleOf(file), kind | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return LockAttempt::Locked;
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockAttempt::Busy : LockAttempt::Unsupported;
}
}  // namespace

LockAttempt os::tryLockForWriting(const NativeFile& file) { return tryLockFarByte(file, LOCKFILE_EXCLUSIVE_LOCK); }

LockAttempt os::tryLockForReading(const NativeFile& file) { return tryLockFarByte(file, 0); }

bool os::pathNamesFile(const std::string& path, const NativeFile& file) {
    BY_HANDLE_FILE_INFORMATION held{};
    if (!GetFileInformationByHandle(handleOf(file), &held)) return false;
    const HANDLE named =
        CreateFileW(systemPath(path).c_str(), 0, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(named, &info) != 0;
    CloseHandle(named);
    return known && info.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
           info.nFileIndexHigh == held.nFileIndexHigh && info.nFileIndexLow == held.nFileIndexLow;
}

bool renameByHandle(HANDLE file, const std::wstring& target) {
    const std::size_t bytes = sizeof(RenameInfo) + target.size() * sizeof(WCHAR);
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bytes]());
    auto* info = reinterpret_cast<RenameInfo*>(buffer.get());
    info->fileNameLength = static_cast<DWORD>(target.size() * sizeof(WCHAR));
    std::memcpy(info->fileName, target.c_str(), (target.size() + 1) * sizeof(WCHAR));
    // POSIX semantics: the name moves even while another program has the
    // replaced file open (with delete sharing), as on Linux.
    info->flags = renameReplaceIfExists | renamePosixSemantics;
    if (SetFileInformationByHandle(file, fileRenameInfoEx, info, static_cast<DWORD>(bytes))) return true;
    if (!lacksTheCall(GetLastError())) return false;
    info->flags = TRUE;  // ReplaceIfExists
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(bytes)) != 0;
}

bool renameByName(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

HANDLE openFile(const std::wstring& path, DWORD rights, DWORD disposition, DWORD flags) {
    return CreateFileW(path.c_str(), rights, shareAll, nullptr, disposition, flags, nullptr);
}

LinkResult os::linkInFolder(const Folder& from, const std::string& fromName, const Folder& to,
                            const std::string& toName) {
    if (CreateHardLinkW(pathIn(to, toName).c_str(), pathIn(from, fromName).c_str(), nullptr)) return LinkResult::Done;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? LinkResult::NameTaken : LinkResult::Failed;
}

RenameResult os::renameInFolder(const Folder& folder, const NativeFile& file, const std::string& from,
                                const std::string& to) {
    const std::wstring target = absoluteSystemPath(folder.path + to);
    const bool renamed = retriedWhileHeld([&] {
        const WindowsFileCalls& calls = windowsFileCalls();
        if (file.isOpen()) return calls.renameByHandle(handleOf(file), target);
        return calls.renameByName(pathIn(folder, from), target);
    });
    if (renamed) return RenameResult::Done;
    if (renameFailure(GetLastError()) == RenameResult::Refused) return RenameResult::Refused;
    tellWhetherHeld(target);
    return RenameResult::Failed;
}

RenameResult os::renameFailure(std::uint32_t code) {
    return code == ERROR_NOT_SAME_DEVICE ? RenameResult::Refused : RenameResult::Failed;
}

void os::syncFolder(const Folder&) {}  // the rename is written through

void os::syncDirectoryOf(const std::string&) {}  // so is this one

OutputPath os::classifyOutputPath(const char* path, int&) {
    // \\.\ opens the device namespace: named pipes, consoles, drives.
    if (std::strncmp(path, "\\\\.\\", 4) == 0 || std::strncmp(path, "//./", 4) == 0 || isBareDevice(path))
        return OutputPath::Device;
    return OutputPath::File;
}

std::FILE* os::openDescriptorForWriting(int descriptor) {
    const int copy = _dup(descriptor);
    if (copy < 0) return nullptr;
    _setmode(copy, _O_TEXT);  // the material text has the platform's line ends
    std::FILE* stream = _fdopen(copy, "w");
    if (stream == nullptr) _close(copy);
    return stream;
}

std::FILE* os::openDeviceForWriting(const char* path) { return _wfopen(widened(path).c_str(), L"w"); }

bool os::identityOf(const char* path, FileIdentity& identity) {
    const HANDLE file =
        CreateFileW(systemPath(path).c_str(), 0, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILE_ID_INFO id{};
    BY_HANDLE_FILE_INFORMATION info{};
    bool known = GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id) != 0;
    if (known) {
        std::uint64_t halves[2] = {};
        static_assert(sizeof halves == sizeof id.FileId);
        std::memcpy(halves, &id.FileId, sizeof halves);
        identity = {id.VolumeSerialNumber, halves[0], halves[1]};
    } else if ((known = GetFileInformationByHandle(file, &info) != 0)) {
        identity = {info.dwVolumeSerialNumber,
                    static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow, 0};
    }
    CloseHandle(file);
    return known;
}

bool os::isSameFile(const char* a, const char* b) {
    FileIdentity first;
    FileIdentity second;
    return os::identityOf(a, first) && os::identityOf(b, second) && first == second;
}

// GetFileAttributesW does not follow a link: a reparse point that is a
// folder is a folder link (junction, mount point, symbolic link); one that
// is a file is a link to a file, which the opening follows.
WalkEntry os::walkEntryOf(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return WalkEntry::Missing;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return WalkEntry::Other;
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? WalkEntry::FolderLink : WalkEntry::Folder;
}

namespace {
bool isNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }
}  // namespace

// A reparse point is a link: what it leads to is looked at by opening it.
PathLook os::lookAtPath(const std::string& path) {
    const std::wstring wide = systemPath(path);
    PathLook look;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        look.kind = isNotFound(error) ? PathLook::Kind::Missing : PathLook::Kind::Unreadable;
        look.systemCode = isNotFound(error) ? 0 : error;
        return look;
    }
    look.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (look.link) {
        const HANDLE file =
            CreateFileW(wide.c_str(), 0, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION info{};
        const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info) != 0;
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        if (!known) {
            look.kind = isNotFound(error) ? PathLook::Kind::Missing : PathLook::Kind::Unreadable;
            look.systemCode = isNotFound(error) ? 0 : error;
            return look;
        }
        attributes = info.dwFileAttributes;
    }
    look.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathLook::Kind::Folder : PathLook::Kind::File;
    return look;
}

bool os::makeFolders(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && isPathSeparator(folder.back())) folder.pop_back();
    if (folder.empty() || folder == "." || (folder.size() == 2 && folder[1] == ':')) return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (CreateDirectoryW(systemPath(folder).c_str(), nullptr) != 0) return true;
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS) {
            const DWORD attributes = GetFileAttributesW(systemPath(folder).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
            SetLastError(ERROR_DIRECTORY);
            return false;
        }
        // A missing folder above it is made first, then this one again.
        if (error != ERROR_PATH_NOT_FOUND || attempt > 0 || !os::makeFolders(morv::directoryOf(folder))) return false;
    }
    return false;
}

bool os::folderNames(const std::string& path, std::vector<std::string>& names, std::string& reason) {
    std::wstring pattern = systemPath(path.empty() ? "." : path);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        reason = systemErrorText(GetLastError());
        return false;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(narrowed(name));
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error == ERROR_NO_MORE_FILES) return true;
    reason = systemErrorText(error);
    return false;
}

namespace {
UINT consoleCodePageBefore = 0;
std::atomic<bool> consoleCodePageChanged{false};
void restoreConsoleCodePage() { SetConsoleOutputCP(consoleCodePageBefore); }
}  // namespace

// No SIGPIPE: writes to a closed pipe just fail. The texts are UTF-8, which
// a console shows as such only in its UTF-8 code page (the manifest sets the
// process's code pages, not the console's); the console's own goes back when
// the process ends, as the console outlives it.
void os::prepareStandardStreams() {
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
        !GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode))
        return;
    consoleCodePageBefore = GetConsoleOutputCP();
    if (consoleCodePageBefore != 0 && consoleCodePageBefore != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        consoleCodePageChanged.store(true);
        std::atexit(&restoreConsoleCodePage);
    }
}

char** utf8Arguments(int& count, char** words) {
    int wideCount = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
    if (wide == nullptr) return words;
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    texts.clear();
    for (int i = 0; i < wideCount; ++i) texts.push_back(narrowed(wide[i]));
    LocalFree(wide);
    pointers.clear();
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    count = wideCount;
    return pointers.data();
}

// A console program always has its standard handles (the null device at worst).
bool standardOutputClosedAtStart() { return false; }

std::FILE* os::openDescriptorFileForReading(int descriptor) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return nullptr;
    const HANDLE reading = ReOpenFile(handle, GENERIC_READ, shareAll, 0);
    if (reading == INVALID_HANDLE_VALUE) return nullptr;
    return readingStream(reading);
}

void failWritesPastFileSizeLimit() {}  // no SIGXFSZ: such a write just fails

// Through the handle: the file removed is the tool's own whatever has
// happened to the name; with POSIX semantics the name goes at once, even
// while a scanner still has the file open.
bool deleteByHandle(HANDLE file) {
    DWORD flags = dispositionDelete | dispositionPosix;
    if (SetFileInformationByHandle(file, fileDispositionInfoEx, &flags, sizeof flags)) return true;
    if (!lacksTheCall(GetLastError())) return false;
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool deleteByName(const std::wstring& path) {
    return DeleteFileW(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool os::removeInFolder(const Folder& folder, NativeFile& file, const std::string& name) {
    const WindowsFileCalls& calls = windowsFileCalls();
    bool removed = false;
    if (file.isOpen()) {
        removed = retriedWhileHeld([&] { return calls.deleteByHandle(handleOf(file)); });
        file.reset();
    }
    if (removed) return true;
    const std::wstring path = pathIn(folder, name);
    return retriedWhileHeld([&] { return calls.deleteByName(path); });
}

bool isOpenFileLimit(std::uint32_t code) { return code == ERROR_TOO_MANY_OPEN_FILES; }

bool isInUse(std::uint32_t code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_USER_MAPPED_FILE;
}

// Runs on the console event's own thread, where any call may be made.
void os::removeFileNow(std::intptr_t, const char* name) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (length <= 0) return;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), length);
    DeleteFileW(wide.c_str());
}

std::string nativeName(const Folder& folder, const std::string& name) { return narrowed(pathIn(folder, name)); }

std::size_t raiseOpenFileLimit() { return 1u << 20; }

bool os::isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

namespace {

void (*interruptHandler)(int) = nullptr;
std::atomic<int> interruptsHeld{0};      // holds of every thread; see holdInterrupts
std::atomic<bool> handlerActive{false};  // an event is being handled

// Runs on a thread of its own that the system starts for the event, while
// the main thread goes on: it waits while interrupts are held back (a
// temporary between creation and tracking, a file rewritten in place). The
// handler returns only when it does not end the process (a batch finishes
// its work): then Ctrl+C and Ctrl+Break are taken as handled, and a closing
// console, which ends the process as soon as this returns, is kept waiting.
BOOL WINAPI onConsoleEvent(DWORD event) {
    int signal = 0;
    switch (event) {
    case CTRL_C_EVENT: signal = SIGINT; break;
    case CTRL_BREAK_EVENT: signal = SIGBREAK; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: signal = SIGTERM; break;
    default: return FALSE;
    }
    handlerActive.store(true);
    while (interruptsHeld.load() > 0) Sleep(1);
    interruptHandler(signal);
    handlerActive.store(false);
    if (signal == SIGTERM) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void installInterruptHandler(void (*handler)(int)) {
    interruptHandler = handler;
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

// Counted, as the threads of a batch hold them too. Each side says what it does before it looks at the other
// (handlerActive, then interruptsHeld; interruptsHeld, then handlerActive), so that one of them always sees the other.
// An event already being handled goes first.
void holdInterrupts(Hold hold) {
    if (hold == Hold::End) {
        interruptsHeld.fetch_sub(1);
        return;
    }
    for (;;) {
        interruptsHeld.fetch_add(1);
        if (!handlerActive.load()) return;
        interruptsHeld.fetch_sub(1);
        while (handlerActive.load()) Sleep(1);
    }
}

// With the status of a console program that Ctrl+C ended. Not by
// ExitProcess: on this handler thread it stops the other threads wherever
// they are and then runs the runtime's and the DLLs' clean-up, which waits
// for good on a lock one of them held (under Wine a Ctrl+C during a rewrite
// in place left the process hanging for minutes, and its status lost).
std::uint32_t ioErrorCode() { return ERROR_IO_DEVICE; }

void endAtOnce() {
    TerminateProcess(GetCurrentProcess(), 128 + 9);
    for (;;) Sleep(INFINITE);
}

void endBySignal(int) {
    if (consoleCodePageChanged.load()) restoreConsoleCodePage();
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    for (;;) Sleep(INFINITE);
}

}  // namespace morv::platform
