// An output path that is a stream rather than a file to replace: "-" for
// standard output, one of the tool's own open descriptors (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N, a shell's >(...)), or a pipe,
// FIFO, socket, terminal or other device. A stream cannot be renamed over,
// and a file behind a descriptor belongs to whoever opened it, so such a
// path is written through as it is: no temporary, no rename, no truncation.
// A file that the shell opened for appending (>> build.log) keeps its lines
// and the text follows them. "./-" names a file called "-".
#pragma once

#include "platform/file_handle.h"

namespace morv {

enum class StreamTarget {
    NotAStream,  // a regular file, a folder or nothing yet: replace it safely
    Opened,      // stream is ready for writing
    Failed,      // a stream that cannot be opened for writing
};

// Opens path for writing in text mode when it names a stream, after
// flushing standard output so that the messages before come first.
// Returns NotAStream (stream untouched), Opened or Failed, as above.
StreamTarget openStreamTarget(const char* path, FileHandle& stream);

// Delivers the rest of the text and closes the stream.
// Returns true when every write, the flush and the close succeeded; false when any
// failed (a reader that went away, a full device).
bool closeStreamTarget(FileHandle& stream);

}  // namespace morv
