// The one bounded reader that every read of a mesh file goes through.
// Each read is checked against the bytes that remain (n > size - offset, which
// cannot overflow), and count x size products are formed in 64 bits from
// 32-bit operands, so they cannot overflow either. The first failure is kept
// with its field and offset; later reads then fail without moving.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morv {

struct CursorFailure {
    const char* field = nullptr;  // nullptr while nothing has failed
    std::uint64_t offset = 0;     // where the field starts
    std::uint64_t needed = 0;     // bytes the field needs
    std::uint64_t remaining = 0;  // bytes left from offset
};

class ByteCursor {
public:
    ByteCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool ok() const { return failure_.field == nullptr; }
    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return size_ - offset_; }
    const CursorFailure& failure() const { return failure_; }

    // Reads a little-endian value; on failure returns 0 and records field.
    std::uint8_t readU8(const char* field);
    std::uint32_t readU32(const char* field);

    // Steps over count items of itemSize bytes. Returns a pointer to the first
    // of them, or nullptr (recording field) when they do not all lie inside.
    const std::uint8_t* take(const char* field, std::uint32_t count, std::uint32_t itemSize);

    // True when count items of at least itemSize bytes each could still
    // follow; otherwise records field. Lets a caller refuse a count before
    // allocating anything for it.
    bool canHold(const char* field, std::uint32_t count, std::uint32_t itemSize);

private:
    bool fits(const char* field, std::uint64_t bytes);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
    CursorFailure failure_;
};

// "ERROR! Corrupt mesh file: <field> at offset <o> needs <n> bytes but <r> remain"
std::string corruptMeshMessage(const CursorFailure& failure);

}  // namespace morv
