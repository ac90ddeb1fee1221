#include "model/file_buffer.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "model/file_handle.h"
#include "model/platform.h"

namespace morv {

void FileBlockRelease::operator()(std::uint8_t* block) const { platform::releaseFileBlock(block, length); }

// Replaces the block with a new one of exactly length bytes, contents
// undefined. Returns false when no memory is to be had (the buffer is empty).
static bool allocateExactly(FileBuffer& buffer, std::size_t length) {
    buffer.data.reset();
    buffer.capacity = 0;
    buffer.data = std::unique_ptr<std::uint8_t[], FileBlockRelease>(platform::allocateFileBlock(length),
                                                                    FileBlockRelease{length});
    if (!buffer.data) return false;
    buffer.capacity = length;
    return true;
}

int FileBuffer::readWholeFile(const char* path) {
    FileHandle file(platform::openForReading(path));
    if (!file) return -1;
    std::uint64_t length = 0;
    if (!platform::fileLength(file.get(), length)) return -1;
    // An empty file is unreadable: a read of one zero-byte item delivers nothing.
    if (length == 0 || length > std::numeric_limits<std::size_t>::max()) return -1;
    const auto bytes = static_cast<std::size_t>(length);
    // Left uninitialised: the read below fills every byte.
    if (bytes > capacity && !allocateExactly(*this, bytes)) return -1;
    if (std::fread(data.get(), bytes, 1, file.get()) != 1) return -1;
    size = bytes;
    return 0;
}

void FileBuffer::assign(const void* bytes, std::size_t length) {
    if (length > capacity && !allocateExactly(*this, length)) throw std::bad_alloc();
    if (length != 0) std::memcpy(data.get(), bytes, length);
    size = length;
}

}  // namespace morv
