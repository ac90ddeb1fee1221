// The seam under every call of the tool that touches a file: reads, writes,
// copies, syncs, locks, renames, removals, folder reads and attributes, on
// every system. Each function of that kind that platform.h declares is
// defined once, in file_calls.cpp, as a step through this seam: it counts
// the call against the countdown below (which a test arms to fail or end the
// process at the N-th call, in the manner of SQLite's I/O-error countdown)
// and then calls the function the table holds. The table starts out holding
// the system's own implementations (namespace os, in platform_posix.cpp or
// platform_windows.cpp and file_identity_*.cpp); a test may put others in.
// The C library's streams are reached through it too: every write, read,
// flush and close of a stream (the tool's files and the standard streams)
// is a step (writeStream, readStream, flushStream, closeStream), and a copy
// between files is the kernel's step (copyInKernel) or those.
//
// To check that nothing goes around it: bash .ci/seam_check.sh. It lists
// each call of the system's file functions in platform_posix.cpp,
// platform_windows.cpp and file_identity_*.cpp with the function it stands
// in, and fails unless that is an os:: entry or one of the helpers that only
// os:: entries call; and it fails where a stream call (fwrite, fread, fflush,
// fclose, fputs, ferror, ...) appears above platform/. The look-ups, walks
// and folder creations that the layers above still make with
// std::filesystem are not steps yet: it lists them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"

namespace morv::platform {

// Every call of the seam, once: its result, name, parameters, arguments,
// and what it gives when the countdown fails it (the answer the system's
// own failure gives, lastSystemError() set to the countdown's code).
// clang-format off
#define MORV_FILE_CALLS(X)                                                                                       \
    X(std::FILE*, openForReading, (const char* path), (path), nullptr)                                          \
    X(bool, fileLength, (std::FILE* stream, std::uint64_t& length), (stream, length), false)                    \
    X(bool, readAt, (std::FILE* stream, std::uint64_t offset, void* into, std::size_t length),                  \
      (stream, offset, into, length), false)                                                                    \
    X(KernelCopy, copyInKernel,                                                                                 \
      (std::FILE* from, std::uint64_t offset, std::uint64_t length, std::FILE* to, std::uint64_t& copied),      \
      (from, offset, length, to, copied), os::kernelCopyFailure(lastSystemError()))                             \
    X(bool, writeStream, (std::FILE* stream, const void* bytes, std::size_t size), (stream, bytes, size),       \
      failStream(stream))                                                                                       \
    X(std::size_t, readStream, (std::FILE* stream, void* into, std::size_t size), (stream, into, size),         \
      (failStream(stream), std::size_t{0}))                                                                     \
    X(bool, flushStream, (std::FILE* stream), (stream), failStream(stream))                                     \
    X(bool, closeStream, (std::FILE* stream), (stream), (os::closeStream(stream), false))                       \
    X(bool, isTerminal, (std::FILE* stream), (stream), false)                                                   \
    X(std::FILE*, binaryStandardInput, (), (), stdin)                                                           \
    X(std::FILE*, binaryStandardOutput, (), (), stdout)                                                         \
    X(void, prepareStandardStreams, (), (), void())                                                             \
    X(TargetState, probeTarget, (const std::string& path), (path), TargetState::NotWritable)                    \
    X(bool, finalTarget, (const std::string& path, std::string& target), (path, target), false)                 \
    X(void, closeNative, (std::intptr_t handle), (handle), os::closeNative(handle))                             \
    X(bool, openFolder, (const std::string& path, Folder& folder), (path, folder), false)                        \
    X(std::size_t, nameLimit, (const Folder& folder), (folder), std::size_t{255})                              \
    X(CreateResult, createInFolder,                                                                             \
      (const Folder& folder, const std::string& name, NewFileAccess access, NativeFile& file),                  \
      (folder, name, access, file), CreateResult::Failed)                                                       \
    X(NativeFile, openInFolder, (const Folder& folder, const std::string& name, Access access),                 \
      (folder, name, access), NativeFile())                                                                     \
    X(std::FILE*, streamOver, (NativeFile&& file, bool textMode), (std::move(file), textMode),                  \
      (file.reset(), nullptr))                                                                                  \
    X(bool, takeIdentityOf, (const NativeFile& target, std::FILE* temporary), (target, temporary), false)       \
    X(std::optional<std::size_t>, readSome, (const NativeFile& file, void* buffer, std::size_t size),           \
      (file, buffer, size), std::nullopt)                                                                       \
    X(bool, writeAll, (const NativeFile& file, const void* bytes, std::size_t size), (file, bytes, size), false) \
    X(bool, seekToStart, (const NativeFile& file), (file), false)                                               \
    X(bool, setLength, (const NativeFile& file, std::uint64_t length), (file, length), false)                   \
    X(bool, syncFile, (const NativeFile& file), (file), false)                                                  \
    X(bool, syncToDisk, (std::FILE* stream), (stream), false)                                                   \
    X(void, startWriting, (std::FILE* stream), (stream), void())                                                \
    X(void, startWritingLast, (std::FILE* stream, std::uint64_t length), (stream, length), void())              \
    X(void, adviseReads, (std::FILE* stream, ReadPattern pattern), (stream, pattern), void())                    \
    X(void, syncFilesTogether, (std::vector<FileToSync>& files, const std::vector<std::string>& renamedIn),     \
      (files, renamedIn), failEach(files))                                                                      \
    X(NativeFile, openToLock, (const std::string& path), (path), NativeFile())                                  \
    X(NativeFile, openRegularFile, (const std::string& path), (path), NativeFile())                             \
    X(LockAttempt, tryLockForWriting, (const NativeFile& file), (file), LockAttempt::Unsupported)               \
    X(LockAttempt, tryLockForReading, (const NativeFile& file), (file), LockAttempt::Unsupported)               \
    X(bool, pathNamesFile, (const std::string& path, const NativeFile& file), (path, file), false)              \
    X(bool, keepHandleOf, (const NativeFile& file, NativeFile& kept), (file, kept), false)                      \
    X(RenameResult, renameInFolder,                                                                             \
      (const Folder& folder, const NativeFile& file, const std::string& fromName, const std::string& to),       \
      (folder, file, fromName, to), os::renameFailure(lastSystemError()))                                       \
    X(LinkResult, linkInFolder,                                                                                 \
      (const Folder& from, const std::string& fromName, const Folder& to, const std::string& toName),           \
      (from, fromName, to, toName), LinkResult::Failed)                                                         \
    X(void, syncFolder, (const Folder& folder), (folder), void())                                               \
    X(void, syncDirectoryOf, (const std::string& path), (path), void())                                         \
    X(OutputPath, classifyOutputPath, (const char* path, int& descriptor), (path, descriptor), OutputPath::File) \
    X(std::FILE*, openDescriptorForWriting, (int descriptor), (descriptor), nullptr)                            \
    X(std::FILE*, openDescriptorFileForReading, (int descriptor), (descriptor), nullptr)                        \
    X(std::FILE*, openDeviceForWriting, (const char* path), (path), nullptr)                                    \
    X(bool, isSameFile, (const char* a, const char* b), (a, b), false)                                          \
    X(bool, identityOf, (const char* path, FileIdentity& identity), (path, identity), false)                    \
    X(WalkEntry, walkEntryOf, (const std::string& path), (path), WalkEntry::Missing)                            \
    X(PathLook, lookAtPath, (const std::string& path), (path),                                                 \
      (PathLook{PathLook::Kind::Unreadable, false, lastSystemError()}))                                         \
    X(bool, makeFolders, (const std::string& path), (path), false)                                              \
    X(bool, folderNames, (const std::string& path, std::vector<std::string>& names, std::string& reason),       \
      (path, names, reason), (reason = systemErrorText(lastSystemError()), false))                              \
    X(bool, removeInFolder, (const Folder& folder, NativeFile& file, const std::string& name),                  \
      (folder, file, name), (file.reset(), false))                                                              \
    X(void, removeFileNow, (std::intptr_t folder, const char* name), (folder, name), void())
// clang-format on

// The system's own implementations, one per system (the streams' in
// stream_calls.cpp, for both).
namespace os {
#define MORV_DECLARE_SYSTEM_CALL(result, name, parameters, arguments, failure) result name parameters;
MORV_FILE_CALLS(MORV_DECLARE_SYSTEM_CALL)
#undef MORV_DECLARE_SYSTEM_CALL

// What a rename or a kernel copy that failed with the system's code gives,
// as the system's own failure with that code would: a refusal the tool
// answers in its own way (another file system: EXDEV, ERROR_NOT_SAME_DEVICE)
// or a failure. The countdown's failures of those calls answer so.
RenameResult renameFailure(std::uint32_t code);
KernelCopy kernelCopyFailure(std::uint32_t code);
}  // namespace os

// Called by the close of a stream: the seam forgets what it failed of it,
// as the stream's address may be another's next.
void forgetStreamFailure(std::FILE* stream);

// Whether a call of the seam made by this thread failed on the open-files
// limit (isOpenFileLimit) since the last clearOpenFileLimitSeen: a batch
// tries a mesh that failed so once more, when fewer files are open.
bool openFileLimitSeen();
void clearOpenFileLimitSeen();

// Closes a descriptor or handle (NativeFile::reset). A close that the
// countdown fails still closes it, as a failed close does on the systems.
void closeNative(std::intptr_t handle);

struct FileCalls {
#define MORV_TABLE_ENTRY(result, name, parameters, arguments, failure) result(*name) parameters;
    MORV_FILE_CALLS(MORV_TABLE_ENTRY)
#undef MORV_TABLE_ENTRY
};

// The table in use. Tests change its entries (and put them back); nothing
// else does.
FileCalls& fileCalls();

// The system's own functions, as the table starts.
const FileCalls& systemFileCalls();

// The calls of the seam by name, for a countdown that counts some alone.
enum class FileCall {
#define MORV_CALL_NAME(result, name, parameters, arguments, failure) name,
    MORV_FILE_CALLS(MORV_CALL_NAME)
#undef MORV_CALL_NAME
        count
};
const char* nameOf(FileCall call);

// A set of FileCall values.
using FileCallSet = std::uint64_t;
static_assert(static_cast<int>(FileCall::count) <= 64, "a FileCallSet holds every call");
constexpr FileCallSet callSet(std::initializer_list<FileCall> calls) {
    FileCallSet set = 0;
    for (const FileCall call : calls) set |= FileCallSet{1} << static_cast<int>(call);
    return set;
}
inline constexpr FileCallSet everyFileCall = ~FileCallSet{0};

// What the countdown does at its call.
enum class FaultAction {
    Fail,       // the call fails with the countdown's code, as the system's failure would
    Kill,       // the process ends at once, as by SIGKILL (for a child made to be killed)
    Interrupt,  // the countdown's signal is raised, then the call is made
    // The call is made, then memory runs out (std::bad_alloc is thrown), as
    // in an allocation just after it. Only for calls whose callers may let
    // an exception through (not those of destructors: count them apart).
    OutOfMemory,
};

struct Countdown {
    std::size_t at = 0;  // the call, counted from 1 among those in calls, that it strikes; 0: none
    FaultAction action = FaultAction::Fail;
    FileCallSet calls = everyFileCall;
    std::uint32_t code = 0;  // lastSystemError() of a failed call; 0: the system's I/O error
    int signal = 0;          // for Interrupt
    std::size_t times = 1;   // how many calls it strikes, one after the other from at
};

// Arms the countdown (counting from now), or disarms it with at = 0.
// Every call of the seam, in any thread, counts.
void armCountdown(const Countdown& countdown);

// How many calls in the armed countdown's set were made since it was armed,
// the struck one included.
std::size_t callsCounted();

// The call that the armed countdown struck; FileCall::count before it has.
FileCall struckCall();

// Called with every call of the seam before it is made (nullptr: none), for
// a test that lists the steps of a run. Set it before the run's threads start.
void watchFileCalls(void (*watcher)(FileCall call));

}  // namespace morv::platform
