// Where the bounded cursor takes its bytes from: a block already in memory,
// an open file read in ranges through a small window, so that a reader
// that steps over most of a file never reads what it steps over, or bytes
// made by a reader of the caller's as they are asked for (an archive's
// member, inflated through a window of its own). Files are
// never mapped: one truncated by another process would end the tool with
// SIGBUS instead of a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace morv {

// Bytes of the source from start to end, held by the source; valid until
// the next call on it. data is nullptr when the bytes could not be read.
struct SourceSpan {
    const std::uint8_t* data = nullptr;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// One concrete class for every kind of source, made by the factory of its
// kind: the cursor asks it for bytes at every field, through a direct call.
class ByteSource {
public:
    static constexpr std::size_t defaultWindow = std::size_t{64} << 10;

    // A block already in memory; it must outlive the source.
    static ByteSource inMemory(const std::uint8_t* data, std::size_t size) { return ByteSource(data, size); }

    // An open file of a known size, read with positioned reads (the stream's
    // own position and buffer are not used). Each read fills the window from
    // the offset asked for: windowSize bytes, or more for a longer field.
    static ByteSource fileRanges(std::FILE* file, std::uint64_t size, std::size_t windowSize = defaultWindow) {
        return ByteSource(file, size, windowSize);
    }

    // Bytes that fill makes for offset and n as bytesFrom gives them (data
    // nullptr when they cannot be made; context says why). context must
    // outlive the source.
    using Fill = SourceSpan (*)(void* context, std::uint64_t offset, std::uint64_t n);
    static ByteSource madeBy(Fill fill, void* context, std::uint64_t size) { return ByteSource(fill, context, size); }

    std::uint64_t size() const { return size_; }

    // While exact, a file's reads fetch only the bytes asked for rather than
    // a window: a reader that steps over large blocks between small fields
    // (a mesh's geometry) then reads none of what it steps over.
    void readExactly(bool exact) { exact_ = exact; }
    bool readsExactly() const { return exact_; }

    // Bytes from offset on, at least n of them; the caller has checked that
    // n <= size() - offset. For a file, bytes the last read brought in are
    // handed out again without a read (a second walk over a small section); data is nullptr when the file
    // delivers fewer bytes than its size said (it was cut short meanwhile) or
    // reports a read error. Throws std::bad_alloc when no memory is to be had.
    SourceSpan bytesFrom(std::uint64_t offset, std::uint64_t n);

    // Why the last bytesFrom of a file gave no data (cleared by the next): true and the system's code (0 when
    // the file ended early), for the detail line of a failed read.
    bool readFailed() const { return readFailed_; }
    std::uint32_t readFailureCode() const { return readFailureCode_; }

private:
    ByteSource(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}
    ByteSource(std::FILE* file, std::uint64_t size, std::size_t windowSize)
        : file_(file), size_(size), windowSize_(windowSize == 0 ? 1 : windowSize) {}
    ByteSource(Fill fill, void* context, std::uint64_t size) : fill_(fill), context_(context), size_(size) {}

    const std::uint8_t* data_ = nullptr;  // the bytes of a source in memory
    std::FILE* file_ = nullptr;           // or the file read in ranges, not owned
    Fill fill_ = nullptr;                 // or the maker of the bytes, and its context
    void* context_ = nullptr;
    std::uint64_t size_ = 0;
    std::size_t windowSize_ = defaultWindow;
    // Not a vector: one would set each new window's bytes to zero before
    // they are read over, a cost as large as the read for a small mesh.
    std::unique_ptr<std::uint8_t[]> window_;
    std::size_t windowCapacity_ = 0;
    std::uint64_t heldStart_ = 0;  // the file's bytes the window holds: [heldStart_, heldEnd_)
    std::uint64_t heldEnd_ = 0;
    bool exact_ = false;
    bool readFailed_ = false;
    std::uint32_t readFailureCode_ = 0;
};

}  // namespace morv
