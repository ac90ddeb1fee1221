// The C library's streams, the same on every system: the seam's stream
// calls as the system makes them, and the copy between two files built of
// the seam's steps.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/file_calls.h"

namespace morv::platform {

bool os::writeStream(std::FILE* stream, const void* bytes, std::size_t size) {
    return size == 0 || std::fwrite(bytes, 1, size, stream) == size;
}

std::size_t os::readStream(std::FILE* stream, void* into, std::size_t size) {
    return std::fread(into, 1, size, stream);
}

bool os::flushStream(std::FILE* stream) { return std::fflush(stream) == 0; }

bool os::closeStream(std::FILE* stream) {
    forgetStreamFailure(stream);
    return std::fclose(stream) == 0;
}

// Where the kernel refuses, pieces of at most 1 MiB through the streams.
bool copyRange(std::FILE* from, std::uint64_t offset, std::uint64_t length, std::FILE* to) {
    if (!flushStream(to)) return false;
    std::uint64_t copied = 0;
    switch (copyInKernel(from, offset, length, to, copied)) {
    case KernelCopy::Done: return true;
    case KernelCopy::Failed: return false;
    case KernelCopy::Refused: break;
    }
    offset += copied;
    length -= std::min(copied, length);
    constexpr std::size_t piece = std::size_t{1} << 20;
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(length, piece));
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size == 0 ? 1 : size]);
    while (length > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, size));
        if (!readAt(from, offset, buffer.get(), n) || !writeStream(to, buffer.get(), n)) return false;
        offset += n;
        length -= n;
    }
    return true;
}

}  // namespace morv::platform
