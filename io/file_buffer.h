// A byte buffer that holds one whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace morv {

// Releases a block of the platform's file allocator (io/platform.h).
struct FileBlockRelease {
    std::size_t length = 0;
    void operator()(std::uint8_t* block) const;
};

struct FileBuffer {
    std::size_t size = 0;      // bytes of the file held
    std::size_t capacity = 0;  // bytes allocated
    std::unique_ptr<std::uint8_t[], FileBlockRelease> data;

    // Reads the file at path whole, in binary mode, with one read into a block
    // of exactly the file's length (the block held is reused when it is large
    // enough already).
    // Returns 0 on success, with size set to the length.
    // Returns -1, size unchanged, when the file cannot be opened, is a
    // directory, is empty, cannot be read whole, or no memory is to be had; a
    // block that was too small is then kept with its contents.
    int readWholeFile(const char* path);

    // Replaces the contents with a copy of the given bytes (for callers that
    // already hold the bytes, such as tests). Throws std::bad_alloc when no
    // memory is to be had.
    void assign(const void* bytes, std::size_t length);
};

}  // namespace morv
