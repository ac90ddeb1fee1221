#include "platform/file_buffer.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "platform/file_handle.h"
#include "platform/platform.h"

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

bool failed(IoFailure& why, IoStep step, std::uint32_t systemCode = 0) {
    why = {step, systemCode};
    return false;
}

// Reads length bytes as one item; on failure tells whether the system
// refused or the file simply ended early.
bool readInOne(std::FILE* stream, std::uint8_t* into, std::size_t length, IoFailure& why) {
    if (platform::readStream(stream, into, length) == length) return true;
    if (platform::streamFailed(stream)) return failed(why, IoStep::Read, platform::lastSystemError());
    return failed(why, IoStep::ShortRead);
}

}  // namespace

bool FileBuffer::readWholeFile(const char* path, IoFailure& why) {
    if (*path == '\0') return failed(why, IoStep::EmptyPath);
    FileHandle file(platform::openForReading(path));
    if (!file) return failed(why, IoStep::Open, platform::lastSystemError());
    return readWhole(file.get(), why);
}

bool FileBuffer::readWhole(std::FILE* stream, IoFailure& why) {
    why = {};
    std::uint64_t length = 0;
    if (!platform::fileLength(stream, length)) return readToEnd(stream, why);
    // An empty file is unreadable: a read of one zero-byte item delivers nothing.
    if (length == 0) return failed(why, IoStep::Empty);
    if (length > std::numeric_limits<std::size_t>::max()) return failed(why, IoStep::Memory);
    const auto bytes = static_cast<std::size_t>(length);
    if (bytes <= capacity) {
        if (!readInOne(stream, data.get(), bytes, why)) return false;
    } else {
        // A new block takes the place of the old one only once it holds the file.
        Block block = allocateBlock(bytes);
        if (!readInOne(stream, block.get(), bytes, why)) return false;
        data = std::move(block);
        capacity = bytes;
    }
    size = bytes;
    return true;
}

// The block doubles from 64 KiB as the stream delivers, so the bytes are
// copied about once more in all; the old block goes as soon as its bytes
// have moved.
bool FileBuffer::readToEnd(std::FILE* stream, IoFailure& why) {
    std::size_t length = std::size_t{64} << 10;
    Block block = allocateBlock(length);
    std::size_t held = 0;
    for (;;) {
        held += platform::readStream(stream, block.get() + held, length - held);
        if (held < length) break;
        if (length > std::numeric_limits<std::size_t>::max() / 2) return failed(why, IoStep::Memory);
        Block larger = allocateBlock(length * 2);
        std::memcpy(larger.get(), block.get(), held);
        block = std::move(larger);
        length *= 2;
    }
    if (platform::streamFailed(stream)) return failed(why, IoStep::Read, platform::lastSystemError());
    if (held == 0) return failed(why, IoStep::Empty);
    data = std::move(block);
    capacity = length;
    size = held;
    return true;
}

}  // namespace morv
