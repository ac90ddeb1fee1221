// Why a file could not be read or written: the step that failed and, where
// the system gave one, its error code. Detail lines on standard error turn
// it into words (messages/detail_texts.h).
#pragma once

#include <cstdint>

namespace morv {

enum class IoStep {
    None,         // nothing has failed
    EmptyPath,    // the path is empty
    Open,         // opening the file
    Length,       // finding its length
    Empty,        // the file has no bytes
    Memory,       // no block of the file's length was to be had
    Read,         // the read failed
    ShortRead,    // the file ended before its length was read
    Link,         // a symbolic link in the path could not be followed
    NotWritable,  // the existing file may not be written
    NotRegular,   // a directory, device or pipe stands where a regular file is needed
    Create,       // no new file could be created in the folder
    Write,        // a write, the flush or the close failed
    Sync,         // pushing the data to the storage device failed
    Replace,      // the finished file could not take the target's place
    Locked,       // another program held the file's writers' lock for the whole wait
};

struct IoFailure {
    IoStep step = IoStep::None;
    // errno on POSIX, a Windows error code on Windows; 0 when there is none.
    // For Locked, the wait in milliseconds.
    std::uint32_t systemCode = 0;
};

}  // namespace morv
