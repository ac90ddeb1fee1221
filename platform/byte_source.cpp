/*
 * Hands out spans of a source's bytes: from the caller's maker, from the whole memory block, or
 * from a file window refilled only when the range asked for is not held.
 */
#include "platform/byte_source.h"

#include <algorithm>

#include "platform/platform.h"

namespace morv {

SourceSpan ByteSource::bytesFrom(std::uint64_t offset, std::uint64_t n) {
    if (fill_ != nullptr) {
        const SourceSpan span = fill_(context_, offset, n);
        if (span.data == nullptr) readFailed_ = true;  // no system code: the maker knows why
        return span;
    }
    if (file_ == nullptr) return SourceSpan{data_, 0, size_};
    // Subtracting avoids overflow in offset + n. With [100, 200) held, offset 150 takes n up to
    // 50.
    if (offset >= heldStart_ && offset <= heldEnd_ && n <= heldEnd_ - offset)
        return SourceSpan{window_.get(), heldStart_, heldEnd_};
    readFailed_ = false;
    readFailureCode_ = 0;
    // Emptied before the read, so that after a failed one no old range stands over overwritten
    // bytes.
    heldStart_ = heldEnd_ = 0;
    const std::uint64_t ahead = exact_ ? n : std::max<std::uint64_t>(n, windowSize_);
    const std::uint64_t wanted = std::min<std::uint64_t>(ahead, size_ - offset);
    const auto length = static_cast<std::size_t>(wanted);
    if (windowCapacity_ < length) {
        window_ = std::make_unique_for_overwrite<std::uint8_t[]>(length);
        windowCapacity_ = length;
    }
    if (!platform::readAt(file_, offset, window_.get(), length)) {
        readFailed_ = true;
        readFailureCode_ = platform::lastSystemError();
        return SourceSpan{};
    }
    heldStart_ = offset;
    heldEnd_ = offset + wanted;
    return SourceSpan{window_.get(), offset, offset + wanted};
}

}  // namespace morv
