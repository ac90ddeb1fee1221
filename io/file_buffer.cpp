#include "io/file_buffer.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "io/file_handle.h"
#include "io/platform.h"

namespace morv {

void FileBlockRelease::operator()(std::uint8_t* block) const { platform::releaseFileBlock(block, length); }

namespace {

using Block = std::unique_ptr<std::uint8_t[], FileBlockRelease>;

// A block of exactly length bytes, contents undefined; empty when no memory is to be had.
Block allocateBlock(std::size_t length) { return Block(platform::allocateFileBlock(length), FileBlockRelease{length}); }

}  // namespace

int FileBuffer::readWholeFile(const char* path) {
    FileHandle file(platform::openForReading(path));
    if (!file) return -1;
    std::uint64_t length = 0;
    if (!platform::fileLength(file.get(), length)) return -1;
    // An empty file is unreadable: a read of one zero-byte item delivers nothing.
    if (length == 0 || length > std::numeric_limits<std::size_t>::max()) return -1;
    const auto bytes = static_cast<std::size_t>(length);
    if (bytes <= capacity) {
        if (std::fread(data.get(), bytes, 1, file.get()) != 1) return -1;
    } else {
        // A new block takes the place of the old one only once it holds the file.
        Block block = allocateBlock(bytes);
        if (!block || std::fread(block.get(), bytes, 1, file.get()) != 1) return -1;
        data = std::move(block);
        capacity = bytes;
    }
    size = bytes;
    return 0;
}

void FileBuffer::assign(const void* bytes, std::size_t length) {
    if (length > capacity) {
        Block block = allocateBlock(length);
        if (!block) throw std::bad_alloc();
        data = std::move(block);
        capacity = length;
    }
    if (length != 0) std::memcpy(data.get(), bytes, length);
    size = length;
}

}  // namespace morv
