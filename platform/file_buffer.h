// A byte buffer that holds one whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/io_failure.h"

namespace morv {

// Releases a block of the platform's file allocator (platform/platform.h).
struct FileBlockRelease {
    std::size_t length = 0;
    void operator()(std::uint8_t* block) const;
};

struct FileBuffer {
    std::size_t size = 0;      // bytes of the file held
    std::size_t capacity = 0;  // bytes allocated
    std::unique_ptr<std::uint8_t[], FileBlockRelease> data;

    // Reads the file at path whole, in binary mode (see readWhole).
    // Returns true on success, with size set to the length.
    // Returns false, size unchanged, when the file cannot be opened, is a
    // directory, is empty, or cannot be read whole; a block that was too
    // small is then kept with its contents.
    // After false, why tells the step that failed and the system's reason.
    // Throws std::bad_alloc when no memory is to be had, the buffer as it was.
    bool readWholeFile(const char* path, IoFailure& why);

    // Reads an open stream whole: a file that can seek from its start, with
    // one read into a block of exactly its length (the block held is reused
    // when it is large enough already); a pipe, terminal or other stream that
    // cannot seek from where it stands to its end, the block growing as the
    // bytes come. Results as readWholeFile.
    bool readWhole(std::FILE* stream, IoFailure& why);

private:
    bool readToEnd(std::FILE* stream, IoFailure& why);
};

}  // namespace morv
