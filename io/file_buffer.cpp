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

// A block of exactly length bytes, contents undefined.
Block allocateBlock(std::size_t length) {
    Block block(platform::allocateFileBlock(length), FileBlockRelease{length});
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

int FileBuffer::readWholeFile(const char* path) {
    FileHandle file(platform::openForReading(path));
    if (!file) return -1;
    return readWhole(file.get());
}

int FileBuffer::readWhole(std::FILE* stream) {
    std::uint64_t length = 0;
    if (!platform::fileLength(stream, length)) return readToEnd(stream);
    // An empty file is unreadable: a read of one zero-byte item delivers nothing.
    if (length == 0 || length > std::numeric_limits<std::size_t>::max()) return -1;
    const auto bytes = static_cast<std::size_t>(length);
    if (bytes <= capacity) {
        if (std::fread(data.get(), bytes, 1, stream) != 1) return -1;
    } else {
        // A new block takes the place of the old one only once it holds the file.
        Block block = allocateBlock(bytes);
        if (std::fread(block.get(), bytes, 1, stream) != 1) return -1;
        data = std::move(block);
        capacity = bytes;
    }
    size = bytes;
    return 0;
}

// The block doubles from 64 KiB as the stream delivers, so the bytes are
// copied about once more in all; the old block goes as soon as its bytes
// have moved.
int FileBuffer::readToEnd(std::FILE* stream) {
    std::size_t length = std::size_t{64} << 10;
    Block block = allocateBlock(length);
    std::size_t held = 0;
    for (;;) {
        held += std::fread(block.get() + held, 1, length - held, stream);
        if (held < length) break;
        if (length > std::numeric_limits<std::size_t>::max() / 2) return -1;
        Block larger = allocateBlock(length * 2);
        std::memcpy(larger.get(), block.get(), held);
        block = std::move(larger);
        length *= 2;
    }
    if (std::ferror(stream) != 0 || held == 0) return -1;
    data = std::move(block);
    capacity = length;
    size = held;
    return 0;
}

void FileBuffer::assign(const void* bytes, std::size_t length) {
    if (length > capacity) {
        Block block = allocateBlock(length);
        data = std::move(block);
        capacity = length;
    }
    if (length != 0) std::memcpy(data.get(), bytes, length);
    size = length;
}

}  // namespace morv
