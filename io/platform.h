// Everything that differs between POSIX systems and Windows. Each function
// has one implementation in platform_posix.cpp and one in
// platform_windows.cpp; the build compiles the one for its system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace morv::platform {

// The system's code for why the last call of this thread failed: errno on
// POSIX; on Windows the system error code (GetLastError, or the one the C
// runtime kept in _doserrno). Call it straight after the failure.
std::uint32_t lastSystemError();

// The system's own words for code, on one line without a line end: strerror
// on POSIX, FormatMessage on Windows (in the process's code page, UTF-8).
std::string systemErrorText(std::uint32_t code);

// True for a byte that separates the components of a path.
bool isPathSeparator(char c);

// The number of this process, to make temporary names unique.
unsigned long processId();

// Opens a file for binary reading ("rb"). Returns nullptr when it cannot be
// opened or is a directory (which some systems let fopen open); then
// lastSystemError() tells why.
std::FILE* openForReading(const char* path);

// Standard input, switched to binary mode where the system has text modes.
std::FILE* binaryStandardInput();

// A block for a whole file: exactly length bytes for the caller, not
// initialised, or nullptr when no memory is to be had. From 1 MiB on, where
// the system allows, it is mapped in large pages (rounded up to whole ones)
// that are made present up front in one call, which costs far less than a
// page fault for each page as the read fills it; smaller blocks come from the
// heap, which the threads of a batch share without waiting on each other.
std::uint8_t* allocateFileBlock(std::size_t length);

// Releases a block from allocateFileBlock of the same length.
void releaseFileBlock(std::uint8_t* block, std::size_t length);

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
bool copyRange(std::FILE* from, std::uint64_t offset, std::uint64_t length, std::FILE* to);

// Tells what stands at path, probing write access by opening it for writing
// without truncating or creating it (permission bits alone do not tell).
// After NotWritable, lastSystemError() tells why.
TargetState probeTarget(const std::string& path);

// The file that writing to path really changes: a symbolic link in the last
// component is followed (repeatedly) to the file it points to, so that
// replacing the result leaves the link in place. Other paths come back as
// given. Returns false for a link loop.
bool finalTarget(const std::string& path, std::string& target);

enum class CreateResult { Created, NameTaken, Failed };

// Creates the file at path, which must not exist yet, and opens it for
// writing in text or binary mode. NameTaken when something already has that
// name, Failed for any other reason.
CreateResult createNewFile(const std::string& path, bool textMode, std::FILE*& stream);

// Gives a newly created file the permission bits (and, where allowed, owner)
// of the file at model, so that a file replaced by it keeps them.
void copyAccessOf(const std::string& model, std::FILE* stream);

// Pushes an open stream's written data to the storage device.
// Returns 0 on success, -1 on failure. The stream must already be flushed.
int syncToDisk(std::FILE* stream);

// Makes the written data of several closed files durable together, as a
// batch does before it renames them into place: one sync of each file system
// they are on (syncfs) on Linux, a flush of each file on Windows.
// Returns 0 when every sync succeeded, -1 otherwise.
int syncFilesTogether(const std::vector<std::string>& paths);

// Renames from over to, replacing to atomically where it exists.
// Returns 0 on success, -1 on failure.
int replaceFile(const std::string& from, const std::string& to);

// Makes a rename in the directory of path durable, where the platform
// supports syncing a directory. Best effort: the rename has happened already.
void syncDirectoryOf(const std::string& path);

// What writing to an output path reaches.
enum class OutputPath {
    File,           // a regular file, a folder, or nothing yet
    OwnDescriptor,  // one of this process's open descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N)
    Device,         // a pipe, FIFO, socket, terminal or other device (on Windows CON, CONOUT$, NUL, ...)
};

// Tells what path reaches, its links followed; sets descriptor for
// OwnDescriptor.
OutputPath classifyOutputPath(const char* path, int& descriptor);

// A new text-mode stream on a copy of descriptor, so that it writes where the
// descriptor writes: at its offset, or at the end of a file opened for
// appending. Returns nullptr when the descriptor is not open for writing.
std::FILE* openDescriptorForWriting(int descriptor);

// Opens a device, pipe or FIFO for writing in text mode, without creating or
// truncating anything. Waits, as a shell does, for a FIFO to get a reader.
// Returns nullptr when it cannot be opened for writing.
std::FILE* openDeviceForWriting(const char* path);

// True when both paths exist and name the same file, through any links or
// other names of it (device and inode; volume serial and file index).
bool isSameFile(const char* a, const char* b);

// Called once at start-up. A closed standard output (the reader of a pipe
// gone) then only fails the writes to it instead of ending the process by
// SIGPIPE; a standard descriptor that was closed is opened on the null
// device, so that no file the tool opens can take its number.
void prepareStandardStreams();

// Makes a write past the file-size limit (RLIMIT_FSIZE) fail like any other
// failed write instead of ending the process by SIGXFSZ, so that the failure
// path removes the temporary and keeps the target.
void failWritesPastFileSizeLimit();

// Removes a file; failures are ignored (used to clean up temporaries).
void removeFile(const std::string& path);

// The same, safe to call from a signal handler.
void removeFileNow(const char* path);

// True when stream is a terminal (for progress that only a person reads).
bool isTerminal(std::FILE* stream);

// Calls handler with the signal's number for SIGINT, SIGTERM and SIGHUP
// (each unless it was ignored when the process started), or on Windows for
// Ctrl+C (SIGINT), Ctrl+Break (SIGBREAK) and closing the console (SIGTERM).
void installInterruptHandler(void (*handler)(int signal));

enum class Hold { Begin, End };

// Holds back the interrupts of installInterruptHandler (Begin) until End,
// which delivers one that came meanwhile. Not nested.
void holdInterrupts(Hold hold);

// Ends the process as the given signal would have ended it: by the signal
// itself on POSIX systems, by the status of an interrupted console program
// on Windows. Safe to call from a signal handler.
[[noreturn]] void endBySignal(int signal);

}  // namespace morv::platform
