// The one target of an export's text: a path that names a stream (see
// safewrite/stream_target.h) is written through as it is; any other path is
// a file replaced safely (safewrite/replacement_file.h). The caller opens
// it, writes to stream(), and commits; a target that goes uncommitted
// leaves an existing file as it was and no temporary behind (a stream gets
// what was written to it by then).
#pragma once

#include <cstdio>

#include "platform/file_handle.h"
#include "platform/io_failure.h"
#include "safewrite/replacement_file.h"

namespace morv {

class OutputTarget {
public:
    enum class Kind { None, Stream, Replacement };

    OutputTarget() = default;
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    // Opens path for writing text: a stream (after standard output is
    // flushed, so that the messages before come first) or a replacement
    // begun. True when stream() is ready; false with failure() telling why
    // (a stream that cannot be opened: step Open; a replacement that cannot
    // be begun: as ReplacementFile::begin).
    bool open(const char* path);
    // Which the path turned out to be; None before open or after it failed.
    Kind kind() const { return kind_; }

    std::FILE* stream() const;

    // Delivers what was written: a stream gets the rest and is closed; a
    // replacement is committed with durability. True when every byte
    // written reached the target; false with failure() telling why (an
    // existing file then keeps its bytes).
    bool commit(Durability durability);

    const IoFailure& failure() const { return failure_; }

private:
    Kind kind_ = Kind::None;
    FileHandle stream_;
    ReplacementFile replacement_;
    IoFailure failure_;
};

}  // namespace morv
