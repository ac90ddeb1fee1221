// Everything that differs between POSIX systems and Windows: opening files
// for reading, temporary files, syncing, probing and replacing a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace morv::platform {

// Opens a file for binary reading ("rb"). Returns nullptr when it cannot be
// opened or is a directory (which some systems let fopen open).
std::FILE* openForReading(const char* path);

// A block for a whole file: exactly length bytes for the caller, not
// initialised, or nullptr when no memory is to be had. Where the system
// allows, its pages are made present up front in one call, which costs far
// less than a page fault for each page as the read fills it; from 1 MiB on
// they are large pages, the mapping rounded up to whole ones.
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

// Tells what stands at path, probing write access by opening it for writing
// without truncating or creating it (permission bits alone do not tell).
TargetState probeTarget(const std::string& path);

// The file that writing to path really changes: a symbolic link in the last
// component is followed (repeatedly) to the file it points to, so that
// replacing the result leaves the link in place. Other paths come back as
// given. Returns false for a link loop.
bool finalTarget(const std::string& path, std::string& target);

// Creates a new, empty temporary file in the directory of target, with a
// name that no other file has, opened for writing in text or binary mode.
// When target exists its permission bits (and, where allowed, owner) are
// given to the temporary so the replaced file keeps them.
// Returns nullptr when no temporary can be created there.
std::FILE* createTemporaryBeside(const std::string& target, bool textMode, std::string& tempPath);

// Pushes an open stream's written data to the storage device.
// Returns 0 on success, -1 on failure. The stream must already be flushed.
int syncToDisk(std::FILE* stream);

// Renames from over to, replacing to atomically where it exists.
// Returns 0 on success, -1 on failure.
int replaceFile(const std::string& from, const std::string& to);

// Makes a rename in the directory of path durable, where the platform
// supports syncing a directory. Best effort: the rename has happened already.
void syncDirectoryOf(const std::string& path);

// Removes a file; failures are ignored (used to clean up temporaries).
void removeFile(const std::string& path);

}  // namespace morv::platform
