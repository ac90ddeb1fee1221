// The POSIX side of the platform layer.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/file_calls.h"
#include "platform/path_at_posix.h"
#include "platform/path_parts.h"
#include "platform/platform.h"

namespace morv::platform {

std::uint32_t lastSystemError() { return static_cast<std::uint32_t>(errno); }

void setLastSystemError(std::uint32_t code) { errno = static_cast<int>(code); }

namespace {
// strerror_r comes in two forms: the XSI one returns a status and fills the
// buffer, the GNU one returns the text.
[[maybe_unused]] const char* errorTextOf(int status, const char* buffer) { return status == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* errorTextOf(const char* text, const char*) { return text; }
}  // namespace

std::string systemErrorText(std::uint32_t code) {
    char buffer[256] = {};
    const char* text = errorTextOf(strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer);
    if (text == nullptr || *text == '\0') return "error " + std::to_string(code);
    return text;
}

bool isPathSeparator(char c) { return c == '/'; }

namespace {
// stat (flags 0) or lstat (AT_SYMLINK_NOFOLLOW) for a path of any length.
bool statAt(const std::string& path, struct stat& info, int flags) {
    const PathAt at(path);
    return at.reached() && fstatat(at.folder(), at.name(), &info, flags) == 0;
}
}  // namespace

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

std::FILE* os::openForReading(const char* path) {
    const PathAt at(path);
    const int fd = at.reached() ? openat(at.folder(), at.name(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        const int reason = errno;
        close(fd);
        errno = reason;
        return nullptr;
    }
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
        const int reason = S_ISDIR(info.st_mode) ? EISDIR : errno;
        std::fclose(stream);
        errno = reason;
        return nullptr;
    }
    return stream;
}

std::FILE* os::binaryStandardInput() { return stdin; }

std::FILE* os::binaryStandardOutput() { return stdout; }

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

namespace {

constexpr std::size_t largePage = std::size_t{1} << 21;
constexpr std::size_t largePageThreshold = std::size_t{1} << 20;

// Blocks of 1 MiB and more are mapped in whole, aligned large pages (the
// last one partly unused), so that every size of mesh gets them; smaller
// ones come from the heap. The choice goes by the length alone: an exact
// multiple of the large page is a large block too.
bool usesLargePages(std::size_t length) { return length >= largePageThreshold; }

std::size_t mappedLength(std::size_t length) { return (length + largePage - 1) & ~(largePage - 1); }

// An anonymous mapping of exactly mapped bytes whose start is aligned to
// alignment (a power of two): the spare head and tail of a larger mapping
// are given back.
void* mapAligned(std::size_t mapped, std::size_t alignment) {
    void* area = mmap(nullptr, mapped + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + alignment - 1) & ~(alignment - 1);
    if (aligned > start) munmap(area, aligned - start);
    const std::uintptr_t end = start + mapped + alignment;
    if (end > aligned + mapped) munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

// Below 1 MiB blocks come from the heap: a mapping per file would take the
// process's memory-map lock twice and interrupt every core that runs one of
// its threads on each munmap, which stops a batch's threads from scaling.
std::uint8_t* allocateFileBlock(std::size_t length) {
    if (!usesLargePages(length)) return new (std::nothrow) std::uint8_t[length == 0 ? 1 : length];
    const std::size_t mapped = mappedLength(length);
    void* block = mapAligned(mapped, largePage);
    if (block == nullptr) return nullptr;
        // The pages are not made present up front (MADV_POPULATE_WRITE): that may
        // wait for memory to be compacted into large pages, where the read's own
        // faults, one per large page, take whatever comes.
#if defined(MADV_HUGEPAGE)
    if (madvise(block, mapped, MADV_HUGEPAGE) != 0) { /* a hint only */
    }
#endif
    return static_cast<std::uint8_t*>(block);
}

void releaseFileBlock(std::uint8_t* block, std::size_t length) {
    if (!usesLargePages(length)) {
        delete[] block;
    } else if (block != nullptr) {
        munmap(block, mappedLength(length));
    }
}

#endif

bool os::fileLength(std::FILE* stream, std::uint64_t& length) {
    if (fseeko(stream, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(stream);
    if (end < 0 || fseeko(stream, 0, SEEK_SET) != 0) return false;
    length = static_cast<std::uint64_t>(end);
    return true;
}

bool os::readAt(std::FILE* stream, std::uint64_t offset, void* into, std::size_t length) {
    const int fd = fileno(stream);
    auto* out = static_cast<std::uint8_t*>(into);
    while (length > 0) {
        const ssize_t got = pread(fd, out, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) errno = 0;  // the file ended first: no system reason
        if (got <= 0) return false;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

namespace {

// Errors by which copy_file_range says it cannot copy between these files
// (other file systems, an old kernel, a file system without support), as
// opposed to a failing read or write.
bool kernelCannotCopy(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
           error == EPERM || error == ETXTBSY;
}

}  // namespace

KernelCopy os::kernelCopyFailure(std::uint32_t code) {
    return kernelCannotCopy(static_cast<int>(code)) ? KernelCopy::Refused : KernelCopy::Failed;
}

KernelCopy os::copyInKernel(std::FILE* from, std::uint64_t offset, std::uint64_t length, std::FILE* to,
                            std::uint64_t& copied) {
    copied = 0;
    KernelCopy result = KernelCopy::Refused;
#if defined(__linux__)
    const int in = fileno(from);
    const int out = fileno(to);
    // In pieces, each started on its way to the disk once copied when more
    // follow: the device writes the copy while the rest is copied, and a sync
    // that follows finds little left. A copy of one piece is left to that
    // sync, or to a batch's one sync of many files, which writes them out
    // together. (Blocks shared by a reflink have nothing to write.)
    constexpr std::uint64_t piece = std::uint64_t{16} << 20;
    result = KernelCopy::Done;
    while (copied < length) {
        const auto n = static_cast<std::size_t>(std::min(length - copied, piece));
        auto inOffset = static_cast<off_t>(offset + copied);
        const off_t outOffset = lseek(out, 0, SEEK_CUR);
        const ssize_t got = copy_file_range(in, &inOffset, out, nullptr, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && kernelCannotCopy(errno)) {
            result = KernelCopy::Refused;
            break;
        }
        if (got <= 0) {
            result = KernelCopy::Failed;  // a read or write error, or from ended early
            break;
        }
        if (outOffset >= 0 && static_cast<std::uint64_t>(got) < length - copied)
            sync_file_range(out, outOffset, got, SYNC_FILE_RANGE_WRITE);
        copied += static_cast<std::uint64_t>(got);
    }
    // The stream takes its position from the descriptor again.
    const int saved = errno;
    const off_t end = lseek(out, 0, SEEK_CUR);
    if (end < 0 || fseeko(to, end, SEEK_SET) != 0) return KernelCopy::Failed;
    errno = saved;
#else
    (void)from;
    (void)offset;
    (void)length;
    (void)to;
#endif
    return result;
}

TargetState os::probeTarget(const std::string& path) {
    const PathAt at(path);
    struct stat info {};
    if (!at.reached() || fstatat(at.folder(), at.name(), &info, 0) != 0)
        return errno == ENOENT ? TargetState::Missing : TargetState::NotWritable;
    if (!S_ISREG(info.st_mode)) return TargetState::NotRegular;
    // O_NONBLOCK keeps the probe from waiting should the file turn into a pipe.
    const int fd = openat(at.folder(), at.name(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return TargetState::NotWritable;
    close(fd);
    return TargetState::Writable;
}

// Linux follows 40 links in one lookup (MAXSYMLINKS); so do we.
constexpr int linksFollowed = 40;

namespace {

enum class LinkStep { NotALink, Followed, Unreadable };

// One step along a chain of symbolic links: next is where path points,
// relative to path's folder. next may be path itself.
LinkStep followLink(const std::string& path, std::string& next) {
    const PathAt at(path);
    struct stat info {};
    if (!at.reached() || fstatat(at.folder(), at.name(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode))
        return LinkStep::NotALink;
    std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = readlinkat(at.folder(), at.name(), link.data(), link.size());
    if (length < 0 || static_cast<std::size_t>(length) >= link.size()) return LinkStep::Unreadable;
    link.resize(static_cast<std::size_t>(length));
    next = !link.empty() && link[0] == '/' ? link : morv::directoryOf(path).append(link);
    return LinkStep::Followed;
}

}  // namespace

bool os::finalTarget(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops <= linksFollowed; ++hops) {
        std::string next;
        const LinkStep step = followLink(target, next);
        if (step == LinkStep::NotALink) return true;
        if (step == LinkStep::Unreadable) return false;
        if (hops == linksFollowed) break;
        target = std::move(next);
    }
    errno = ELOOP;
    return false;
}

void os::closeNative(std::intptr_t handle) { close(static_cast<int>(handle)); }

namespace {
int fdOf(const NativeFile& file) { return static_cast<int>(file.get()); }
int fdOf(const Folder& folder) { return static_cast<int>(folder.handle.get()); }
}  // namespace

bool os::openFolder(const std::string& path, Folder& folder) {
    const PathAt at(path.empty() ? "." : path);
    const int fd = at.reached() ? openat(at.folder(), at.name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd < 0) return false;
    folder.handle = NativeFile(fd);
    folder.path = path;
    return true;
}

std::size_t os::nameLimit(const Folder& folder) {
    const long limit = fpathconf(fdOf(folder), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

CreateResult os::createInFolder(const Folder& folder, const std::string& name, NewFileAccess access, NativeFile& file) {
    const mode_t mode = access == NewFileAccess::Private ? 0600 : 0666;
    const int fd = openat(fdOf(folder), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0) return errno == EEXIST ? CreateResult::NameTaken : CreateResult::Failed;
    file = NativeFile(fd);
    return CreateResult::Created;
}

NativeFile os::openInFolder(const Folder& folder, const std::string& name, Access access) {
    // O_NONBLOCK keeps the open from waiting should the file have turned into a pipe.
    const int flags = (access == Access::Read ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC;
    const int fd = openat(fdOf(folder), name.c_str(), flags);
    if (fd < 0) return NativeFile();
    NativeFile file(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return NativeFile();
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return NativeFile();
    return file;
}

std::FILE* os::streamOver(NativeFile&& file, bool textMode) {
    std::FILE* stream = fdopen(fdOf(file), textMode ? "w" : "wb");
    if (stream != nullptr) file.release();
    return stream;
}

std::optional<std::size_t> os::readSome(const NativeFile& file, void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = read(fdOf(file), buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::nullopt;
    }
}

bool os::writeAll(const NativeFile& file, const void* bytes, std::size_t size) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t put = write(fdOf(file), at, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool os::seekToStart(const NativeFile& file) { return lseek(fdOf(file), 0, SEEK_SET) == 0; }

bool os::setLength(const NativeFile& file, std::uint64_t length) {
    if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return ftruncate(fdOf(file), static_cast<off_t>(length)) == 0;
}

bool os::syncFile(const NativeFile& file) { return fsync(fdOf(file)) == 0; }

bool os::syncToDisk(std::FILE* stream) { return fsync(fileno(stream)) == 0; }

#if defined(__linux__)
void os::startWriting(std::FILE* stream) { sync_file_range(fileno(stream), 0, 0, SYNC_FILE_RANGE_WRITE); }

void os::startWritingLast(std::FILE* stream, std::uint64_t length) {
    const int fd = fileno(stream);
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end < 0 || static_cast<std::uint64_t>(end) < length) return;
    sync_file_range(fd, end - static_cast<off_t>(length), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}
#else
void os::startWriting(std::FILE*) {}

void os::startWritingLast(std::FILE*, std::uint64_t) {}
#endif

void os::adviseReads(std::FILE* stream, ReadPattern pattern) {
    posix_fadvise(fileno(stream), 0, 0, pattern == ReadPattern::Scattered ? POSIX_FADV_RANDOM : POSIX_FADV_NORMAL);
}

// syncfs is Linux's; elsewhere each file is synced on its own.
void os::syncFilesTogether(std::vector<FileToSync>& files, const std::vector<std::string>& renamedIn) {
#if defined(__linux__)
    std::map<dev_t, int> outcome;  // each file system synced, and its errno (0: synced)
    // A sync of a file system makes every rename done on it before durable.
    const auto covered = [&outcome](const std::string& path) {
        const std::string folder = morv::directoryOf(path);
        struct stat info {};
        if (!statAt(folder.empty() ? "." : folder, info, 0)) return false;
        const auto at = outcome.find(info.st_dev);
        return at != outcome.end() && at->second == 0;
    };
    for (FileToSync& file : files) {
        struct stat info {};
        if (fstat(fdOf(*file.folder), &info) != 0) {
            file.systemCode = static_cast<std::uint32_t>(errno);
            continue;
        }
        auto [at, first] = outcome.emplace(info.st_dev, 0);
        if (first && syncfs(fdOf(*file.folder)) != 0) at->second = errno;
        file.synced = at->second == 0;
        file.systemCode = static_cast<std::uint32_t>(at->second);
    }
    for (const std::string& path : renamedIn)
        if (!covered(path)) syncDirectoryOf(path);
#else
    for (FileToSync& file : files) {
        const int fd = openat(fdOf(*file.folder), file.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        file.synced = fd >= 0 && fsync(fd) == 0;
        file.systemCode = file.synced ? 0 : static_cast<std::uint32_t>(errno);
        if (fd >= 0) close(fd);
    }
    for (const std::string& path : renamedIn) syncDirectoryOf(path);
#endif
}

NativeFile os::openToLock(const std::string& path) {
    // Only a regular file is locked. A FIFO is not even opened: a reader
    // opened and closed here would let its writer in and then leave it
    // writing to no reader, so the mesh's own read would wait for ever.
    const PathAt at(path);
    struct stat named {};
    if (!at.reached() || fstatat(at.folder(), at.name(), &named, 0) != 0 || !S_ISREG(named.st_mode))
        return NativeFile();
    const int fd = openat(at.folder(), at.name(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return NativeFile();
    NativeFile file(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return NativeFile();
    return file;
}

NativeFile os::openRegularFile(const std::string& path) {
    const PathAt at(path);
    const int fd = at.reached() ? openat(at.folder(), at.name(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd < 0) return NativeFile();
    NativeFile file(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return NativeFile();
    return file;
}

namespace {
LockAttempt tryFlock(const NativeFile& file, int kind) {
    for (;;) {
        if (flock(fdOf(file), kind | LOCK_NB) == 0) return LockAttempt::Locked;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? LockAttempt::Busy : LockAttempt::Unsupported;
    }
}
}  // namespace

LockAttempt os::tryLockForWriting(const NativeFile& file) { return tryFlock(file, LOCK_EX); }

LockAttempt os::tryLockForReading(const NativeFile& file) { return tryFlock(file, LOCK_SH); }

bool os::pathNamesFile(const std::string& path, const NativeFile& file) {
    const PathAt at(path);
    struct stat named {};
    struct stat held {};
    if (!at.reached() || fstatat(at.folder(), at.name(), &named, 0) != 0 || fstat(fdOf(file), &held) != 0) return false;
    return named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool holdReplacedFileThroughRename() { return true; }

// The folder is held open, so the name reaches the tool's own temporary.
bool os::keepHandleOf(const NativeFile&, NativeFile& kept) {
    kept.reset();
    return true;
}

RenameResult os::renameInFolder(const Folder& folder, const NativeFile&, const std::string& from,
                                const std::string& to) {
    if (renameat(fdOf(folder), from.c_str(), fdOf(folder), to.c_str()) == 0) return RenameResult::Done;
    return renameFailure(static_cast<std::uint32_t>(errno));
}

RenameResult os::renameFailure(std::uint32_t code) {
    switch (static_cast<int>(code)) {
    case EXDEV:   // the target is a mount point of another file system
    case EBUSY:   // the target is a mount point
    case EPERM:   // a sticky folder keeps another user's file from being replaced
    case EACCES:  // so does a folder whose entries this user may not change
        return RenameResult::Refused;
    default: return RenameResult::Failed;
    }
}

LinkResult os::linkInFolder(const Folder& from, const std::string& fromName, const Folder& to,
                            const std::string& toName) {
    if (linkat(fdOf(from), fromName.c_str(), fdOf(to), toName.c_str(), 0) == 0) return LinkResult::Done;
    return errno == EEXIST ? LinkResult::NameTaken : LinkResult::Failed;
}

void os::syncFolder(const Folder& folder) {
    if (fsync(fdOf(folder)) != 0) { /* best effort: the new file is in place already */
    }
}

void os::syncDirectoryOf(const std::string& path) {
    Folder folder;
    if (os::openFolder(morv::directoryOf(path), folder)) os::syncFolder(folder);
}

namespace {

// The file descriptor number that path names when it is an entry of this
// process's descriptor folder: /proc/<pid>/fd/N, or a thread's
// /proc/<pid>/task/<tid>/fd/N, however the folder was reached.
bool isOwnDescriptorEntry(const std::string& path, int& descriptor) {
    const std::string name = morv::baseNameOf(path);
    if (name.empty() || name.size() > 9) return false;
    for (const char c : name)
        if (c < '0' || c > '9') return false;
    const std::string folder = morv::directoryOf(path);
    char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (real == nullptr) return false;
    const std::string resolved = real;
    std::free(real);
    const std::string own = "/proc/" + std::to_string(getpid());
    const std::string task = own + "/task/";
    const bool ownFolder =
        resolved == own + "/fd" || (resolved.rfind(task, 0) == 0 && resolved.size() > task.size() + 3 &&
                                    resolved.compare(resolved.size() - 3, 3, "/fd") == 0);
    if (!ownFolder) return false;
    descriptor = std::stoi(name);
    return true;
}

}  // namespace

OutputPath os::classifyOutputPath(const char* path, int& descriptor) {
    // /dev/stdout is a link to /proc/self/fd/1, whose own link names the
    // file behind the descriptor ("pipe:[N]" for a pipe): the chain is
    // followed only until it reaches the descriptor folder.
    std::string hop = path;
    for (int hops = 0; hops <= linksFollowed; ++hops) {
        if (isOwnDescriptorEntry(hop, descriptor)) return OutputPath::OwnDescriptor;
        if (followLink(hop, hop) != LinkStep::Followed) break;
    }
    const PathAt at(path);
    struct stat info {};
    if (!at.reached() || fstatat(at.folder(), at.name(), &info, 0) != 0 || S_ISREG(info.st_mode) ||
        S_ISDIR(info.st_mode))
        return OutputPath::File;
    return OutputPath::Device;
}

std::FILE* os::openDescriptorForWriting(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return nullptr;
    const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    std::FILE* stream = fdopen(copy, "w");
    if (stream == nullptr) close(copy);
    return stream;
}

namespace {

// A socket in the file system is reached by connecting to it, not by open.
int connectToSocket(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path) return -1;
    std::strcpy(address.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::FILE* os::openDeviceForWriting(const char* path) {
    const PathAt at(path);
    struct stat info {};
    const bool socketFile = at.reached() && fstatat(at.folder(), at.name(), &info, 0) == 0 && S_ISSOCK(info.st_mode);
    const int fd = socketFile     ? connectToSocket(path)
                   : at.reached() ? openat(at.folder(), at.name(), O_WRONLY | O_NOCTTY | O_CLOEXEC)
                                  : -1;
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "w");
    if (stream == nullptr) close(fd);
    return stream;
}

bool os::isSameFile(const char* a, const char* b) {
    struct stat first {};
    struct stat second {};
    if (!statAt(a, first, 0) || !statAt(b, second, 0)) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool os::identityOf(const char* path, FileIdentity& identity) {
    struct stat info {};
    if (!statAt(path, info, 0)) return false;
    identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return true;
}

WalkEntry os::walkEntryOf(const std::string& path) {
    const PathAt at(path);
    struct stat info {};
    if (!at.reached() || fstatat(at.folder(), at.name(), &info, AT_SYMLINK_NOFOLLOW) != 0) return WalkEntry::Missing;
    if (S_ISDIR(info.st_mode)) return WalkEntry::Folder;
    const bool link = S_ISLNK(info.st_mode);
    if (link && fstatat(at.folder(), at.name(), &info, 0) != 0) return WalkEntry::Missing;
    if (S_ISDIR(info.st_mode)) return WalkEntry::FolderLink;
    return S_ISREG(info.st_mode) ? WalkEntry::Other : WalkEntry::Special;
}

PathLook os::lookAtPath(const std::string& path) {
    struct stat info {};
    PathLook look;
    if (!statAt(path, info, AT_SYMLINK_NOFOLLOW)) {
        look.kind = errno == ENOENT ? PathLook::Kind::Missing : PathLook::Kind::Unreadable;
        look.systemCode = look.kind == PathLook::Kind::Missing ? 0 : lastSystemError();
        return look;
    }
    look.link = S_ISLNK(info.st_mode);
    if (look.link && !statAt(path, info, 0)) {
        look.kind = errno == ENOENT ? PathLook::Kind::Missing : PathLook::Kind::Unreadable;
        look.systemCode = look.kind == PathLook::Kind::Missing ? 0 : lastSystemError();
        return look;
    }
    look.kind = S_ISDIR(info.st_mode)   ? PathLook::Kind::Folder
                : S_ISREG(info.st_mode) ? PathLook::Kind::File
                                        : PathLook::Kind::Special;
    return look;
}

bool os::makeFolders(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || folder == "/" || folder == ".") return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int error = 0;
        {
            const PathAt at(folder);
            if (at.reached() && mkdirat(at.folder(), at.name(), 0777) == 0) return true;
            error = errno;
        }
        errno = error;
        if (error == EEXIST) {
            struct stat info {};
            if (statAt(folder, info, 0) && S_ISDIR(info.st_mode)) return true;
            errno = ENOTDIR;
            return false;
        }
        // A missing folder above it is made first, then this one again.
        if (error != ENOENT || attempt > 0 || !os::makeFolders(morv::directoryOf(folder))) return false;
    }
    return false;
}

namespace {
struct FolderStream {
    DIR* stream = nullptr;
    FolderStream(const FolderStream&) = delete;
    FolderStream& operator=(const FolderStream&) = delete;
    explicit FolderStream(DIR* opened) : stream(opened) {}
    ~FolderStream() {
        if (stream != nullptr) closedir(stream);
    }
};
}  // namespace

// Read through the folder's own descriptor, so that a folder past the
// system's path limit is read as any other.
bool os::folderNames(const std::string& path, std::vector<std::string>& names, std::string& reason) {
    const PathAt at(path.empty() ? "." : path);
    const int fd = at.reached() ? openat(at.folder(), at.name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    const FolderStream folder(fd < 0 ? nullptr : fdopendir(fd));
    if (folder.stream == nullptr) {
        reason = systemErrorText(lastSystemError());
        if (fd >= 0) close(fd);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(folder.stream);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno == 0) return true;
    reason = systemErrorText(lastSystemError());
    return false;
}

namespace {
bool outputClosedAtStart = false;
}  // namespace

bool standardOutputClosedAtStart() { return outputClosedAtStart; }

std::FILE* os::openDescriptorFileForReading(int descriptor) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    // The descriptor's own entry opens the file it is open on, whatever its name now.
    const std::string entry = std::to_string(descriptor);
    int fd = open(("/proc/self/fd/" + entry).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = open(("/dev/fd/" + entry).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
        close(fd);
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) close(fd);
    return stream;
}

char** utf8Arguments(int&, char** words) { return words; }

void os::prepareStandardStreams() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (fd == 1) outputClosedAtStart = true;
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);  // takes the lowest free number: fd
        if (null >= 0 && null != fd) close(null);
    }
}

void failWritesPastFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

bool os::removeInFolder(const Folder& folder, NativeFile& file, const std::string& name) {
    file.reset();
    return unlinkat(fdOf(folder), name.c_str(), 0) == 0 || errno == ENOENT;
}

bool isInUse(std::uint32_t code) { return code == ETXTBSY; }

bool isOpenFileLimit(std::uint32_t code) { return code == EMFILE || code == ENFILE; }

void os::removeFileNow(std::intptr_t folder, const char* name) { unlinkat(static_cast<int>(folder), name, 0); }

std::string nativeName(const Folder&, const std::string& name) { return name; }

std::size_t raiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 256;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    constexpr rlim_t most = 1u << 20;
    return static_cast<std::size_t>(limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > most ? most : limit.rlim_cur);
}

bool os::isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

namespace {
void (*interruptHandler)(int) = nullptr;
void onSignal(int signal) { interruptHandler(signal); }
}  // namespace

void installInterruptHandler(void (*handler)(int)) {
    interruptHandler = handler;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal ignored on entry (nohup, a background job) stays ignored.
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = &onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

void holdInterrupts(Hold hold) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
    pthread_sigmask(hold == Hold::Begin ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

std::uint32_t ioErrorCode() { return EIO; }

void endAtOnce() {
    raise(SIGKILL);
    _exit(128 + SIGKILL);
}

void endBySignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);  // should the signal not end the process after all
}

}  // namespace morv::platform
