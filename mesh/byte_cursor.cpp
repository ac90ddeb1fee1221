#include "mesh/byte_cursor.h"
#include "io/message_texts.h"

namespace morv {

bool ByteCursor::fits(const char* field, std::uint64_t bytes) {
    if (!ok()) return false;
    const std::uint64_t left = size_ - offset_;
    if (bytes > left) {
        failure_ = CursorFailure{field, offset_, bytes, left};
        return false;
    }
    return true;
}

std::uint8_t ByteCursor::readU8(const char* field) {
    if (!fits(field, 1)) return 0;
    return data_[offset_++];
}

std::uint32_t ByteCursor::readU32(const char* field) {
    if (!fits(field, 4)) return 0;
    const std::uint8_t* p = data_ + offset_;
    offset_ += 4;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

const std::uint8_t* ByteCursor::take(const char* field, std::uint32_t count, std::uint32_t itemSize) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * itemSize;
    if (!fits(field, bytes)) return nullptr;
    const std::uint8_t* p = data_ + offset_;
    offset_ += static_cast<std::size_t>(bytes);
    return p;
}

bool ByteCursor::canHold(const char* field, std::uint32_t count, std::uint32_t itemSize) {
    return fits(field, static_cast<std::uint64_t>(count) * itemSize);
}

std::string corruptMeshMessage(const CursorFailure& failure) {
    return text::corruptMeshPrefix + std::string(failure.field) + " at offset " +
           std::to_string(failure.offset) + " needs " + std::to_string(failure.needed) + " bytes but " +
           std::to_string(failure.remaining) + " remain";
}

}  // namespace morv
