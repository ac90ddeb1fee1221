// Where the bounded cursor takes its bytes from: a block already in memory,
// or an open file read in ranges through a small window, so that a reader
// that steps over most of a file never reads what it steps over. Files are
// never mapped: one truncated by another process would end the tool with
// SIGBUS instead of a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace morv {

// Bytes of the source from start to end, held by the source; valid until
// the next call on it. data is nullptr when the bytes could not be read.
struct SourceSpan {
    const std::uint8_t* data = nullptr;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Bytes from offset on, at least n of them; the caller has checked that
    // n <= size() - offset. Throws std::bad_alloc when no memory is to be had.
    virtual SourceSpan bytesFrom(std::uint64_t offset, std::uint64_t n) = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t size() const override { return size_; }
    SourceSpan bytesFrom(std::uint64_t, std::uint64_t) override { return SourceSpan{data_, 0, size_}; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// An open file of a known size, read with positioned reads (the stream's
// own position and buffer are not used). Each read fills the window from
// the offset asked for: windowSize bytes, or more for a longer field.
class FileRangeSource final : public ByteSource {
public:
    static constexpr std::size_t defaultWindow = std::size_t{64} << 10;

    FileRangeSource(std::FILE* file, std::uint64_t size, std::size_t windowSize = defaultWindow)
        : file_(file), size_(size), windowSize_(windowSize == 0 ? 1 : windowSize) {}
    std::uint64_t size() const override { return size_; }
    // data is nullptr when the file delivers fewer bytes than its size said
    // (it was cut short meanwhile) or reports a read error.
    SourceSpan bytesFrom(std::uint64_t offset, std::uint64_t n) override;

private:
    std::FILE* file_;  // not owned
    std::uint64_t size_;
    std::size_t windowSize_;
    std::vector<std::uint8_t> window_;
};

}  // namespace morv
