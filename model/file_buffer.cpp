#include "model/file_buffer.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "model/file_handle.h"
#include "model/platform.h"

namespace morv {

int FileBuffer::readWholeFile(const char* path) {
    FileHandle file(platform::openForReading(path));
    if (!file) return -1;
    std::uint64_t length = 0;
    if (!platform::fileLength(file.get(), length)) return -1;
    // An empty file is unreadable: a read of one zero-byte item delivers nothing.
    if (length == 0 || length > std::numeric_limits<std::size_t>::max()) return -1;
    const auto bytes = static_cast<std::size_t>(length);
    if (bytes > capacity) {
        data.reset();
        capacity = 0;
        // Left uninitialised: the read below fills every byte.
        data.reset(new (std::nothrow) std::uint8_t[bytes]);
        if (!data) return -1;
        capacity = bytes;
        platform::adviseWholeFill(data.get(), bytes);
    }
    if (std::fread(data.get(), bytes, 1, file.get()) != 1) return -1;
    size = bytes;
    return 0;
}

void FileBuffer::assign(const void* bytes, std::size_t length) {
    if (length > capacity) {
        data = std::make_unique<std::uint8_t[]>(length);
        capacity = length;
    }
    if (length != 0) std::memcpy(data.get(), bytes, length);
    size = length;
}

}  // namespace morv
