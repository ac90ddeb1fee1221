// The one bounded reader that every read of a mesh file goes through.
// Each read is checked against the bytes that remain (n > size - offset, which
// cannot overflow), and count x size products are formed in 64 bits from
// 32-bit operands, so they cannot overflow either. Stepping over bytes is
// arithmetic on the offset alone: nothing is read for it. The first failure
// is kept with its field and offset; later reads then fail without moving.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mesh/mesh_layout.h"
#include "platform/byte_source.h"

namespace morv {

struct CursorFailure {
    const char* field = nullptr;  // nullptr while nothing has failed
    std::uint64_t offset = 0;     // where the field starts
    std::uint64_t needed = 0;     // bytes the field needs
    std::uint64_t remaining = 0;  // bytes left from offset
    bool unreadable = false;      // the bytes lie inside but could not be read
};

class ByteCursor {
public:
    explicit ByteCursor(ByteSource& source) : source_(source), size_(source.size()) {}
    // Starts at offset, which must not lie past the source's end.
    ByteCursor(ByteSource& source, std::uint64_t offset) : source_(source), size_(source.size()), offset_(offset) {}

    bool ok() const { return failure_.field == nullptr; }
    std::uint64_t offset() const { return offset_; }
    std::uint64_t remaining() const { return size_ - offset_; }
    const CursorFailure& failure() const { return failure_; }

    // Reads a little-endian value; on failure returns 0 and records field.
    std::uint8_t readU8(const char* field);
    std::uint32_t readU32(const char* field) {
        const std::uint8_t* p = bytes(field, layout::wordSize);
        return p == nullptr ? 0 : layout::decodeWord(p);
    }

    // Reads count items of itemSize bytes. Returns a pointer to the first of
    // them, valid until the next read, or nullptr (recording field) when they
    // do not all lie inside or cannot be read.
    const std::uint8_t* take(const char* field, std::uint32_t count, std::uint32_t itemSize) {
        return bytes(field, static_cast<std::uint64_t>(count) * itemSize);
    }

    // Steps over count items of itemSize bytes without reading them. Returns
    // false (recording field) when they do not all lie inside.
    bool skip(const char* field, std::uint32_t count, std::uint32_t itemSize);

    // True when count items of at least itemSize bytes each could still
    // follow; otherwise records field. Lets a caller refuse a count before
    // allocating anything for it.
    bool canHold(const char* field, std::uint32_t count, std::uint32_t itemSize);

    // Brings the next n bytes in with one read, so that the fields read next
    // come from them, when they all lie inside and are not held already;
    // nothing otherwise (a field past the end then fails as it would). For a
    // source that reads exactly what is asked, several small fields at once.
    void prefetch(std::uint64_t n);

private:
    bool fits(const char* field, std::uint64_t bytes);
    // The next n bytes: from the window when they lie in it (inline, as a
    // walk asks for a few bytes at a time), else through readBytes.
    const std::uint8_t* bytes(const char* field, std::uint64_t n) {
        if (ok() && n != 0 && n <= size_ - offset_ && window_.data != nullptr && offset_ >= window_.start &&
            offset_ <= window_.end && n <= window_.end - offset_) {
            const std::uint8_t* p = window_.data + (offset_ - window_.start);
            offset_ += n;
            return p;
        }
        return readBytes(field, n);
    }
    const std::uint8_t* readBytes(const char* field, std::uint64_t n);

    ByteSource& source_;
    std::uint64_t size_;
    std::uint64_t offset_ = 0;
    SourceSpan window_;  // the source's bytes last handed out
    CursorFailure failure_;
};

}  // namespace morv
