#include "model/platform.h"

#include <atomic>
#include <cerrno>
#include <new>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morv::platform {
namespace {

std::string directoryOf(const std::string& path) {
#if defined(_WIN32)
    const auto slash = path.find_last_of("/\\");
#else
    const auto slash = path.find_last_of('/');
#endif
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);  // keeps the separator; "/" stays "/"
}

std::string baseNameOf(const std::string& path) {
#if defined(_WIN32)
    const auto slash = path.find_last_of("/\\");
#else
    const auto slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name for the next temporary: hidden, beside the target, unique per
// process and attempt; O_EXCL settles any remaining clash.
std::string temporaryName(const std::string& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
#if defined(_WIN32)
    const unsigned long pid = static_cast<unsigned long>(_getpid());
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    std::string name = directoryOf(target);
    name.append(".").append(baseNameOf(target)).append(".morv-").append(std::to_string(pid));
    name.append("-").append(std::to_string(counter++)).append("-").append(std::to_string(attempt)).append(".tmp");
    return name;
}

}  // namespace

#if defined(_WIN32)

std::FILE* openForReading(const char* path) { return std::fopen(path, "rb"); }

std::uint8_t* allocateFileBlock(std::size_t length) { return new (std::nothrow) std::uint8_t[length]; }

void releaseFileBlock(std::uint8_t* block, std::size_t) { delete[] block; }

bool fileLength(std::FILE* stream, std::uint64_t& length) {
    if (_fseeki64(stream, 0, SEEK_END) != 0) return false;
    const __int64 end = _ftelli64(stream);
    if (end < 0 || _fseeki64(stream, 0, SEEK_SET) != 0) return false;
    length = static_cast<std::uint64_t>(end);
    return true;
}

TargetState probeTarget(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? TargetState::Missing
                                                                                : TargetState::NotWritable;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TargetState::NotRegular;
    const int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY);
    if (fd < 0) return TargetState::NotWritable;
    _close(fd);
    return TargetState::Writable;
}

bool finalTarget(const std::string& path, std::string& target) {
    target = path;
    return true;
}

std::FILE* createTemporaryBeside(const std::string& target, bool textMode, std::string& tempPath) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(target, attempt);
        const int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | (textMode ? _O_TEXT : _O_BINARY),
                             _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* stream = _fdopen(fd, textMode ? "w" : "wb");
        if (stream == nullptr) {
            _close(fd);
            _unlink(name.c_str());
            return nullptr;
        }
        tempPath = name;
        return stream;
    }
    return nullptr;
}

int syncToDisk(std::FILE* stream) { return _commit(_fileno(stream)) == 0 ? 0 : -1; }

int replaceFile(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}

void syncDirectoryOf(const std::string&) {}  // MOVEFILE_WRITE_THROUGH covers it

void removeFile(const std::string& path) { _unlink(path.c_str()); }

#else  // POSIX

std::FILE* openForReading(const char* path) {
    std::FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) return nullptr;
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

// Under AddressSanitizer blocks come from new[], so that a read one byte
// past the end is caught rather than landing in the rest of a page.
#if defined(__SANITIZE_ADDRESS__)
#define MORV_PLAIN_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORV_PLAIN_BLOCKS 1
#endif
#endif

#if defined(MORV_PLAIN_BLOCKS)

std::uint8_t* allocateFileBlock(std::size_t length) { return new (std::nothrow) std::uint8_t[length]; }

void releaseFileBlock(std::uint8_t* block, std::size_t) { delete[] block; }

#else

constexpr std::size_t largePage = std::size_t{1} << 21;

// Blocks of 1 MiB and more are mapped in whole, aligned large pages (the
// last one partly unused), so that every size of mesh gets them; smaller
// ones in the system's small pages.
std::size_t mappedLength(std::size_t length) {
    if (length < (std::size_t{1} << 20)) return length;
    return (length + largePage - 1) & ~(largePage - 1);
}

// An anonymous mapping of exactly mapped bytes whose start is aligned to
// alignment (a power of two): the spare head and tail of a larger mapping
// are given back.
void* mapAligned(std::size_t mapped, std::size_t alignment) {
    if (alignment <= 4096) {
        void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return block == MAP_FAILED ? nullptr : block;
    }
    void* area = mmap(nullptr, mapped + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + alignment - 1) & ~(alignment - 1);
    if (aligned > start) munmap(area, aligned - start);
    const std::uintptr_t end = start + mapped + alignment;
    if (end > aligned + mapped) munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
    return reinterpret_cast<void*>(aligned);
}

std::uint8_t* allocateFileBlock(std::size_t length) {
    if (length == 0) return new (std::nothrow) std::uint8_t[1];
    const std::size_t mapped = mappedLength(length);
    void* block = mapAligned(mapped, mapped == length ? 4096 : largePage);
    if (block == nullptr) return nullptr;
#if defined(MADV_HUGEPAGE)
    if (mapped != length && madvise(block, mapped, MADV_HUGEPAGE) != 0) { /* a hint only */ }
#endif
    // MADV_POPULATE_WRITE (Linux 5.14) makes every page present at once; older
    // systems refuse it and the pages come one fault at a time as usual.
    constexpr int populateWrite = 23;
    if (madvise(block, mapped, populateWrite) != 0) { /* a hint only */ }
    return static_cast<std::uint8_t*>(block);
}

void releaseFileBlock(std::uint8_t* block, std::size_t length) {
    if (length == 0) {
        delete[] block;
    } else if (block != nullptr) {
        munmap(block, mappedLength(length));
    }
}

#endif

bool fileLength(std::FILE* stream, std::uint64_t& length) {
    if (fseeko(stream, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(stream);
    if (end < 0 || fseeko(stream, 0, SEEK_SET) != 0) return false;
    length = static_cast<std::uint64_t>(end);
    return true;
}

TargetState probeTarget(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return errno == ENOENT ? TargetState::Missing : TargetState::NotWritable;
    if (!S_ISREG(info.st_mode)) return TargetState::NotRegular;
    // O_NONBLOCK keeps the probe from waiting should the file turn into a pipe.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return TargetState::NotWritable;
    close(fd);
    return TargetState::Writable;
}

bool finalTarget(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = readlink(target.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size()) return false;
        link.resize(static_cast<std::size_t>(length));
        if (!link.empty() && link[0] == '/') {
            target = link;
        } else {
            target = directoryOf(target).append(link);
        }
    }
    return false;
}

std::FILE* createTemporaryBeside(const std::string& target, bool textMode, std::string& tempPath) {
    struct stat info {};
    const bool targetExists = stat(target.c_str(), &info) == 0;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(target, attempt);
        // 0666 under the umask is what a newly created file would get anyway.
        const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        if (targetExists) {
            // Keep the replaced file's owner (possible only for root) and mode.
            if (fchown(fd, info.st_uid, info.st_gid) != 0) { /* not ours to change: keep ours */ }
            if (fchmod(fd, info.st_mode & 07777) != 0) { /* the temporary keeps the default mode */ }
        }
        std::FILE* stream = fdopen(fd, textMode ? "w" : "wb");
        if (stream == nullptr) {
            close(fd);
            unlink(name.c_str());
            return nullptr;
        }
        tempPath = name;
        return stream;
    }
    return nullptr;
}

int syncToDisk(std::FILE* stream) { return fsync(fileno(stream)) == 0 ? 0 : -1; }

int replaceFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
}

void syncDirectoryOf(const std::string& path) {
    const std::string parent = directoryOf(path);
    const char* directory = parent.empty() ? "." : parent.c_str();
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (fsync(fd) != 0) { /* best effort: the new file is in place already */ }
    close(fd);
}

void removeFile(const std::string& path) { unlink(path.c_str()); }

#endif

}  // namespace morv::platform
