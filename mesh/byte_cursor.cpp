/*
 * Reads go through the size check in fits, then come from the window or, when it lacks some of the
 * bytes, from a new span of the source that replaces it; skips and count checks stop at fits and
 * leave the window as it is.
 */
#include "mesh/byte_cursor.h"

#include "mesh/mesh_layout.h"

namespace morv {

bool ByteCursor::fits(const char* field, std::uint64_t n) {
    if (!ok()) return false;
    const std::uint64_t left = size_ - offset_;
    if (n > left) {
        failure_ = CursorFailure{field, offset_, n, left};
        return false;
    }
    return true;
}

const std::uint8_t* ByteCursor::readBytes(const char* field, std::uint64_t n) {
    if (!fits(field, n)) return nullptr;
    static constexpr std::uint8_t nothing = 0;
    // Callers take nullptr as failure, so an empty read needs another address, static so that it
    // outlives the call.
    if (n == 0) return &nothing;  // an empty name reads nothing
    // A skip can leave offset_ outside the window, so both ends are tested before the subtraction,
    // which would otherwise wrap. With a window of 100 to 164 and offset_ 160, 8 bytes exceed the
    // 4 left and are fetched from 160.
    if (window_.data == nullptr || offset_ < window_.start || offset_ > window_.end || n > window_.end - offset_) {
        window_ = source_.bytesFrom(offset_, n);
        if (window_.data == nullptr) {
            failure_ = CursorFailure{field, offset_, n, size_ - offset_, true};
            return nullptr;
        }
    }
    const std::uint8_t* p = window_.data + (offset_ - window_.start);
    offset_ += n;
    return p;
}

void ByteCursor::prefetch(std::uint64_t n) {
    if (!ok() || n == 0 || n > size_ - offset_) return;
    if (window_.data != nullptr && offset_ >= window_.start && offset_ <= window_.end && n <= window_.end - offset_)
        return;
    // A read that fails here is made again, and told, by the field's own.
    window_ = source_.bytesFrom(offset_, n);
}

std::uint8_t ByteCursor::readU8(const char* field) {
    const std::uint8_t* p = bytes(field, 1);
    return p == nullptr ? 0 : *p;
}

bool ByteCursor::skip(const char* field, std::uint32_t count, std::uint32_t itemSize) {
    const std::uint64_t n = static_cast<std::uint64_t>(count) * itemSize;
    if (!fits(field, n)) return false;
    offset_ += n;
    return true;
}

bool ByteCursor::canHold(const char* field, std::uint32_t count, std::uint32_t itemSize) {
    return fits(field, static_cast<std::uint64_t>(count) * itemSize);
}

}  // namespace morv
