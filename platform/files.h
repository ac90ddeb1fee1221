// The files of the system: opening, reading, writing, copying, syncing,
// locking, renaming, linking and removing them, folders and what stands at
// a path. Each function has one implementation in platform_posix.cpp and one
// in platform_windows.cpp (namespace os), reached through the file-call
// seam (platform/file_calls.h); the build compiles the one for its system.
// Every path may be of any length: on POSIX systems one past the system's
// limit is reached through folder descriptors (platform/path_at_posix.h), on
// Windows through its \\?\ form.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv::platform {

// True for a byte that separates the components of a path.
bool isPathSeparator(char c);

// Opens a file for binary reading ("rb"). Returns nullptr when it cannot be
// opened or is a directory (which some systems let fopen open); then
// lastSystemError() tells why. On Windows an open that another program's
// hold refuses is tried again for about 2 s.
std::FILE* openForReading(const char* path);

// The length of an open file, found by seeking to its end. Leaves the stream
// at its start. Returns false when the length cannot be found.
bool fileLength(std::FILE* stream, std::uint64_t& length);

enum class TargetState {
    Missing,      // nothing at the path yet
    Writable,     // a regular file that this user may open for writing
    NotWritable,  // exists, but opening it for writing is refused
    NotRegular,   // a directory, device, pipe or other non-regular file
};

// Reads length bytes at offset of an open file without using or moving the
// stream's own position. Returns false on a read error or when the file ends
// first; lastSystemError() then tells the error, or is 0 for the early end.
bool readAt(std::FILE* stream, std::uint64_t offset, void* into, std::size_t length);

// Appends length bytes of from, starting at its offset, to the stream to at
// its current position. Where the system can, the kernel copies them (and a
// file system with reflinks shares the blocks instead); otherwise a bounded
// read and write loop does. to's buffered bytes are flushed first, and its
// position ends after the copied bytes. Returns false when a read or write
// failed or from ended before offset + length.
// Made of the steps below: to's flush, the kernel's copy, and where the
// kernel refuses, reads and writes of the streams.
bool copyRange(std::FILE* from, std::uint64_t offset, std::uint64_t length, std::FILE* to);

enum class KernelCopy {
    Done,     // every byte copied
    Refused,  // the kernel cannot copy between these files (or there is no such call): copied tells how far it got
    Failed,   // a read or write failed, or from ended first
};

// The kernel's copy of copyRange (copy_file_range on Linux), to's stream
// flushed already; copied is set to the bytes copied, and to's position
// follows them. Windows has none: Refused at once.
KernelCopy copyInKernel(std::FILE* from, std::uint64_t offset, std::uint64_t length, std::FILE* to,
                        std::uint64_t& copied);

// The C library's stream calls, each one step of the seam. writeStream
// writes all size bytes (false when it could not); readStream reads up to
// size bytes (fread: fewer at the end or on failure, which streamFailed
// then tells); flushStream and closeStream as fflush
// and fclose (false on failure; the stream is closed either way).
bool writeStream(std::FILE* stream, const void* bytes, std::size_t size);
std::size_t readStream(std::FILE* stream, void* into, std::size_t size);
bool flushStream(std::FILE* stream);
bool closeStream(std::FILE* stream);

// True once a write, read or flush of stream failed: the stream's error
// indicator, or the seam's record of a failure its countdown gave.
bool streamFailed(std::FILE* stream);

// Tells what stands at path, probing write access by opening it for writing
// without truncating or creating it (permission bits alone do not tell).
// After NotWritable, lastSystemError() tells why.
TargetState probeTarget(const std::string& path);

// The file that writing to path really changes: a symbolic link in the last
// component is followed (repeatedly, through as many links as the system
// itself follows) to the file it points to, so that replacing the result
// leaves the link in place. Other paths come back as given. Returns false
// for a link loop or a chain longer than the system follows.
bool finalTarget(const std::string& path, std::string& target);

// An open file or folder of the system: a descriptor on POSIX systems, a
// HANDLE on Windows. Closed when it goes.
class NativeFile {
public:
    static constexpr std::intptr_t none = -1;  // what both systems give for no file

    NativeFile() = default;
    explicit NativeFile(std::intptr_t handle) : handle_(handle) {}
    NativeFile(NativeFile&& other) noexcept : handle_(other.release()) {}
    NativeFile& operator=(NativeFile&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;
    ~NativeFile() { reset(); }

    bool isOpen() const { return handle_ != none; }
    std::intptr_t get() const { return handle_; }
    std::intptr_t release() {
        const std::intptr_t handle = handle_;
        handle_ = none;
        return handle;
    }
    void reset();  // closes it, through closeNative (platform/file_calls.h)

private:
    std::intptr_t handle_ = none;
};

// The folder of a target, held open so that the files in it are reached by
// their own names: a temporary's name then fits wherever the target's does,
// however long the folder's path.
struct Folder {
    NativeFile handle;  // POSIX: the open directory
    std::string path;   // as given, with its trailing separator; "" for the working folder
};

// Opens the folder at path ("" for the working folder). Returns false when
// it cannot be opened.
bool openFolder(const std::string& path, Folder& folder);

// The longest file name, in bytes, that the folder takes.
std::size_t nameLimit(const Folder& folder);

enum class CreateResult { Created, NameTaken, Failed };
enum class NewFileAccess {
    Default,  // what a newly created file gets anyway (0666 under the umask)
    Private,  // the owner alone, until the caller gives it the rights it should have
};

// Creates the file name in folder, which must not exist yet, open for
// reading and writing. NameTaken when something already has that name,
// Failed for any other reason.
CreateResult createInFolder(const Folder& folder, const std::string& name, NewFileAccess access, NativeFile& file);

enum class Access { Read, ReadWrite };

// Opens the existing file name in folder. The result is not open when the
// file cannot be opened so.
NativeFile openInFolder(const Folder& folder, const std::string& name, Access access);

// A buffered stream over file, in text or binary mode, which takes the file
// over. Returns nullptr (the file then closed) when no stream can be made.
std::FILE* streamOver(NativeFile&& file, bool textMode);

// What a stream in text mode writes for each "\n".
#if defined(_WIN32)
inline constexpr std::string_view textLineEnd = "\r\n";
#else
inline constexpr std::string_view textLineEnd = "\n";
#endif

// Gives the newly created file temporary every property of target apart
// from its bytes: on POSIX systems owner, group, permission bits, extended
// attributes (and so ACLs); on Windows attributes, DACL (with its protection
// from inheritance) and named streams; and checks that each was taken.
// Returns true when a rename of temporary over target would change nothing
// but the bytes: every copy succeeded, the copies match, and target has no
// other link (a rename would split it from its other names). Returns false
// otherwise (also for what a new file cannot be given on Windows: another
// owner, encryption, compression), and the caller must then rewrite target
// in place. A target that is not open means there is none: the temporary
// takes what a new file has (on Windows it stops being hidden).
bool takeIdentityOf(const NativeFile& target, std::FILE* temporary);

// Reads up to size bytes at the file's position. Returns the bytes read, 0
// at the end of the file; nothing on failure.
std::optional<std::size_t> readSome(const NativeFile& file, void* buffer, std::size_t size);

// Writes all size bytes at the file's position. Returns false on failure.
bool writeAll(const NativeFile& file, const void* bytes, std::size_t size);

// Moves the file's position to its start. Returns false on failure.
bool seekToStart(const NativeFile& file);

// Sets the file's length, cutting it or extending it. Returns false on failure.
bool setLength(const NativeFile& file, std::uint64_t length);

// Pushes the file's written data to the storage device. Returns false on failure.
bool syncFile(const NativeFile& file);

// Pushes an open stream's written data to the storage device.
// Returns false on failure. The stream must already be flushed.
bool syncToDisk(std::FILE* stream);

// Starts writing an open stream's data to the storage device without
// waiting for it. Before a rename over an existing file, some file systems
// (ext4, btrfs) write the new file's data out inside the rename, while the
// folder is locked against every other create and rename in it; started here,
// that work happens before and beside them; for a large file, the device
// writes while the rest is made. Best effort, and a no-op where the system
// has no such call. Bytes still in the stream's buffer are not started.
void startWriting(std::FILE* stream);
// The same for the last length bytes before the flushed stream's position
// alone: a caller that starts each piece as it is written leaves the pieces
// before it, already on their way, unvisited.
void startWritingLast(std::FILE* stream, std::uint64_t length);

// How a file opened for reading is read next, for the system's read-ahead:
// Scattered (a few small fields between large blocks stepped over: nothing
// is read ahead, so the blocks never come in from the disk) or Onwards (the
// default: what follows is read ahead). Best effort, and a no-op where the
// system has no such call.
enum class ReadPattern { Scattered, Onwards };
void adviseReads(std::FILE* stream, ReadPattern pattern);

// A closed file to make durable with others: its folder, held open, and its
// name there.
struct FileToSync {
    const Folder* folder = nullptr;
    std::string name;
    bool synced = false;           // set by syncFilesTogether
    std::uint32_t systemCode = 0;  // why not, when not
};

// Makes the written data of several closed files durable together, as a
// batch does before it renames them into place: one sync of each file system
// they are on (syncfs, through a folder's descriptor) on Linux, a sync of
// each file elsewhere. Each file is reached through its folder, never by a
// path made anew, so a name that fits its folder always fits here. Sets each
// file's synced and systemCode: one file's failure fails no other, apart
// from the files on a file system whose sync failed.
// The renames done before in the folders of renamedIn (paths of files in
// them, as syncDirectoryOf takes) are made durable with them: on Linux a
// folder on a file system synced here is covered by that sync, and any other
// is synced by itself, best effort, as syncDirectoryOf does.
void syncFilesTogether(std::vector<FileToSync>& files, const std::vector<std::string>& renamedIn);

// Whether the file that a rename replaces is best held open until the rename
// is done. On Linux the last reference to a replaced file frees its blocks
// (on a discarding file system, waiting for the device) inside the rename,
// while the folder is locked against every other create and rename in it;
// held open, that work moves to its close after the rename. On Windows a file
// held open may keep the rename from replacing it.
bool holdReplacedFileThroughRename();

enum class RenameResult {
    Done,
    Refused,  // this target cannot be replaced by a rename (a mount point, another
              // file system, another user's file in a sticky folder); it may still be
              // written in place
    Failed,   // any other failure
};

// The writers' lock on a file: every rewrite holds it on the file itself
// from before it reads the file until its new bytes are in place, so that
// two writers of one file, through any of its names, links or mounts, run
// one after the other.

// Opens the existing file at path (links followed) to hold its lock: for
// reading, never waiting (a FIFO opens at once). Not open when nothing is
// there, it is not a regular file, or it cannot be opened.
NativeFile openToLock(const std::string& path);

// Opens the existing file at path (links followed) for reading with one
// look-up of the path, for an export that compares what is there with what
// it would write. Not open when nothing is there, it is not a regular file
// (a folder, device or FIFO: a FIFO is opened without waiting and closed at
// once), or it cannot be opened.
NativeFile openRegularFile(const std::string& path);

enum class LockAttempt {
    Locked,       // this process holds it now
    Busy,         // another holder has it
    Unsupported,  // the file system keeps no such locks
};

// Tries once, without waiting, to take the writers' lock on file: flock on
// POSIX systems; on Windows LockFileEx on one byte far past any file's end,
// so that it bars no read or write of the file's own bytes. The lock goes
// with the file's last handle.
LockAttempt tryLockForWriting(const NativeFile& file);

// The same lock in its shared form, for a reader: held by any number of
// readers at once, never beside a writer, so a reader waits for a rewrite
// in place to end and a writer for the readers (flock(LOCK_SH); LockFileEx
// without LOCKFILE_EXCLUSIVE_LOCK).
LockAttempt tryLockForReading(const NativeFile& file);

// True when path (links followed) still names the file that file is open
// on: a rename over path since it was opened makes it false.
bool pathNamesFile(const std::string& path, const NativeFile& file);

// A second handle on file, for the caller to keep once a stream owns the
// first: on Windows a copy of the handle with its delete access, through
// which the temporary is renamed and removed, so that no other file can be
// renamed or removed in its place. On POSIX systems kept stays not open:
// there the temporary goes by its name in the folder held open. Returns
// false when no copy can be had.
bool keepHandleOf(const NativeFile& file, NativeFile& kept);

// Renames from (named fromName, open as file where keepHandleOf gave a
// handle) over to, both in folder, replacing to atomically where it exists.
// On Windows one rename through the handle: with POSIX semantics where the
// system has them, a plain replacing rename where it answers that it has
// not (FAT, exFAT, older systems, Wine). A file that another program holds
// (a sharing violation, an access denied) is retried for about 2 s.
RenameResult renameInFolder(const Folder& folder, const NativeFile& file, const std::string& fromName,
                            const std::string& to);

enum class LinkResult {
    Done,
    NameTaken,  // something already has the new name: nothing was changed
    Failed,     // no link can be made (another file system, no links there)
};

// Gives the file fromName in from a further name, toName in to, without
// copying a byte: a hard link (POSIX linkat; Windows CreateHardLinkW). An
// existing toName is never replaced.
LinkResult linkInFolder(const Folder& from, const std::string& fromName, const Folder& to, const std::string& toName);

// Makes a rename in folder durable, where the platform supports syncing a
// folder. Best effort: the rename has happened already.
void syncFolder(const Folder& folder);

// The same for the folder of path, for callers that hold no Folder (a batch
// syncs each folder it renamed into once).
void syncDirectoryOf(const std::string& path);

// What writing to an output path reaches.
enum class OutputPath {
    File,           // a regular file, a folder, or nothing yet
    OwnDescriptor,  // one of this process's open descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N)
    Device,         // a pipe, FIFO, socket, terminal or other device (on Windows CON, CONOUT$, NUL, ...
                    // named alone: with a folder or an extension such a name is a file)
};

// Tells what path reaches, its links followed; sets descriptor for
// OwnDescriptor.
OutputPath classifyOutputPath(const char* path, int& descriptor);

// A new text-mode stream on a copy of descriptor, so that it writes where the
// descriptor writes: at its offset, or at the end of a file opened for
// appending. Returns nullptr when the descriptor is not open for writing.
std::FILE* openDescriptorForWriting(int descriptor);

// A binary stream for reading the regular file that descriptor is open on,
// opened anew (so that a descriptor open for writing alone, or for
// appending, can be read from its start). Returns nullptr when it is not a
// regular file or cannot be opened for reading.
std::FILE* openDescriptorFileForReading(int descriptor);

// Opens a device, pipe or FIFO for writing in text mode, without creating or
// truncating anything. Waits, as a shell does, for a FIFO to get a reader.
// Returns nullptr when it cannot be opened for writing.
std::FILE* openDeviceForWriting(const char* path);

// True when both paths exist and name the same file, through any links or
// other names of it (device and inode; volume serial and file index).
bool isSameFile(const char* a, const char* b);

// What tells one file from every other, through any links or names of it:
// device and inode; volume serial and file index.
// On Windows the volume serial and the 128-bit file id (FileIdInfo), which
// ReFS needs; where the system has no such id, the 64-bit file index.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t indexHigh = 0;  // the upper half of a 128-bit id
    auto operator<=>(const FileIdentity&) const = default;
};
// Returns false when path cannot be looked at.
bool identityOf(const char* path, FileIdentity& identity);

// What a folder walk finds at path.
enum class WalkEntry {
    Folder,      // a folder, to walk
    FolderLink,  // a symbolic link to a folder, or on Windows any folder that is a
                 // reparse point (junction, mount point): not followed
    Other,       // a file, a link to one (followed), or anything else there
    Special,     // a FIFO, socket or device, or a link to one (POSIX systems): not to be opened
    Missing,     // nothing, or a link to nothing
};
WalkEntry walkEntryOf(const std::string& path);

// What stands at path, its links followed, for a caller that must tell
// "nothing there" from a look-up that failed.
struct PathLook {
    enum class Kind {
        Missing,     // nothing there, or a link to nothing
        Folder,      // a folder, or a link to one
        File,        // a regular file, or a link to one
        Special,     // a FIFO, socket or device, or a link to one
        Unreadable,  // it cannot be looked at: systemCode tells why (a loop of links, a folder that may not be
                     // searched, a failing disk)
    };
    Kind kind = Kind::Missing;
    bool link = false;  // the last component is a symbolic link (with Missing: a link to nothing)
    std::uint32_t systemCode = 0;
};
PathLook lookAtPath(const std::string& path);

// Makes the folder at path and every folder above it that is not there yet.
// Returns true when it is there (made now or before); false, lastSystemError()
// telling why, when one cannot be made or something else has its name.
bool makeFolders(const std::string& path);

// The names in the folder at path ("." and ".." left out), in the order
// the system gives them. Returns false, with the system's reason, when the
// folder cannot be read to its end; names then holds what was read. Through
// the folder's descriptor on POSIX systems; on Windows through FindFirstFileExW on
// the long form of the path, which reads folders past 260 characters (the
// MinGW runtime's folder reading lists the working folder for those).
bool folderNames(const std::string& path, std::vector<std::string>& names, std::string& reason);

// Removes the temporary name in folder, through file where it is open
// (Windows: a handle from keepHandleOf or createInFolder), and closes file.
// A file another program holds is retried for about 2 s. Returns false when
// it could not be removed.
bool removeInFolder(const Folder& folder, NativeFile& file, const std::string& name);

// The same, safe to call from a signal handler, with the folder as
// Folder::handle.get() and the name as from nativeName.
void removeFileNow(std::intptr_t folder, const char* name);

// How removeFileNow names the file name of folder.
std::string nativeName(const Folder& folder, const std::string& name);

}  // namespace morv::platform
