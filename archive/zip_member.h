// One member of a zip archive as a byte source: stored bytes are handed out
// from the archive's own source, deflated ones inflated forward through a
// bounded window as they are asked for, so that a reader that stops early
// (at the end of a mesh's material section) inflates nothing beyond, and a
// member of any declared size costs at most the window in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/zip_directory.h"
#include "archive/zip_problem.h"
#include "platform/byte_source.h"

namespace morv::zip {

// Deflate cannot give more than 1032 bytes for one byte of its stream; a
// member that declares more (and a little over, for the smallest streams)
// is a zip bomb.
inline constexpr std::uint64_t deflateLimitRatio = 1032;
inline constexpr std::uint64_t deflateLimitSlack = 1024;

class MemberReader {
public:
    static constexpr std::size_t defaultWindow = std::size_t{256} << 10;

    // archive must outlive the reader (a source of the reader's own: it is
    // read from as the member is).
    explicit MemberReader(ByteSource& archive, std::size_t window = defaultWindow);
    ~MemberReader();
    MemberReader(const MemberReader&) = delete;
    MemberReader& operator=(const MemberReader&) = delete;

    // Makes member of the directory ready to read: Read; Encrypted or
    // UnknownMethod for a member passed over; TooLarge for a declared size
    // beyond what its compressed size can give (stored: any other than the
    // compressed size); Damaged when its local header does not lie inside
    // the archive, or its data does not lie before the directory;
    // Unreadable when the archive could not be read.
    ZipResult open(const Member& member, const Directory& directory);

    // The member's bytes (of its declared size), valid while the reader is
    // and until the next open. A read that fails leaves problem() saying
    // why: Damaged (the compressed data is broken, ends before the declared
    // size, or its CRC-32 differs once read whole), TooLarge (it goes on
    // past the declared size), Unreadable (the archive's reason is its
    // source's). Throws std::bad_alloc when no memory is to be had.
    ByteSource source();

    const ZipProblem& problem() const { return problem_; }
    // The bytes of the member inflated so far, for a caller that measures.
    std::uint64_t inflated() const { return produced_; }

private:
    static SourceSpan fill(void* context, std::uint64_t offset, std::uint64_t n);
    SourceSpan storedBytes(std::uint64_t offset, std::uint64_t n);
    SourceSpan inflatedBytes(std::uint64_t offset, std::uint64_t n);
    // Inflates into the window's free space until the window ends at goal
    // (with ahead, up to readAhead beyond). False after setting problem_.
    bool inflateTo(std::uint64_t goal, bool ahead);
    // Gives inflate the next compressed bytes. False after setting problem_.
    bool feedInput();
    // Once the declared size is reached: the stream must end there, and its CRC-32 match.
    bool checkEnd();
    bool restart();
    bool fail(ZipResult result, const char* what, std::uint64_t offset, std::uint64_t value = 0,
              std::uint64_t allowed = 0);

    struct Stream;
    ByteSource& archive_;
    std::size_t windowLimit_;
    Member member_;
    std::uint64_t dataStart_ = 0;
    std::unique_ptr<Stream> stream_;
    std::unique_ptr<std::uint8_t[]> window_;
    std::size_t windowCapacity_ = 0;
    std::uint64_t windowStart_ = 0;  // the member offset of window_[0]
    std::uint64_t windowEnd_ = 0;    // one past the last byte in the window
    std::uint64_t produced_ = 0;
    std::uint64_t compressedRead_ = 0;  // bytes of the compressed data given to inflate
    std::uint32_t crc_ = 0;
    bool ended_ = false;  // the deflate stream ended
    ZipProblem problem_;
};

}  // namespace morv::zip
