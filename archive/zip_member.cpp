/*
 * Serves one archive member at a time as bytes counted from the member's own start. open checks
 * the declared sizes and the local header and works out dataStart_; reads of the ByteSource from
 * source then arrive at fill, which passes them to storedBytes or inflatedBytes by method. On the
 * inflating side zlib's stream, compressedRead_, the window and the running CRC describe one
 * position and move forward together, and restart takes them all back to the beginning. A failure
 * stays in problem_ and stops reading until the next open.
 */
#include "archive/zip_member.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "archive/zip_fields.h"
#include "mesh/byte_cursor.h"

namespace morv::zip {
namespace {

constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::uint32_t localHeaderSize = 30;
// Compressed bytes taken from the archive at a time.
constexpr std::uint64_t inputChunk = std::uint64_t{64} << 10;
// Inflated ahead of what was asked for, at most: a reader that stops soon
// after costs little more than it read.
constexpr std::uint64_t readAhead = std::uint64_t{16} << 10;
// What one call of inflate is given, within the counts zlib takes.
constexpr std::uint64_t largestCall = std::uint64_t{1} << 30;

}  // namespace

struct MemberReader::Stream {
    z_stream z{};
    // Set once inflateInit2 has succeeded; inflateEnd is only meant for such a stream.
    bool ready = false;
    ~Stream() {
        if (ready) inflateEnd(&z);
    }
};

// A window of 0 becomes 1, since the skipping loop in inflatedBytes would never advance with a
// limit of 0.
MemberReader::MemberReader(ByteSource& archive, std::size_t window)
    : archive_(archive), windowLimit_(window == 0 ? 1 : window), stream_(std::make_unique<Stream>()) {}

// Defined here, where Stream is a complete type, because the unique_ptr member has to delete it.
MemberReader::~MemberReader() = default;

// Returns false so that the bool methods can record a problem and leave in one statement.
bool MemberReader::fail(ZipResult result, const char* what, std::uint64_t offset, std::uint64_t value,
                        std::uint64_t allowed) {
    problem_ = ZipProblem{result, what, offset, value, allowed};
    return false;
}

ZipResult MemberReader::open(const Member& member, const Directory& directory) {
    problem_ = ZipProblem{};
    member_ = member;
    // Only the contents are forgotten; the buffer and its capacity are kept for the next member.
    windowStart_ = windowEnd_ = 0;
    if (member.isEncrypted()) {
        fail(ZipResult::Encrypted, "", member.localHeaderOffset);
        return problem_.result;
    }
    if (member.method != storedMethod && member.method != deflateMethod) {
        fail(ZipResult::UnknownMethod, "", member.localHeaderOffset, member.method);
        return problem_.result;
    }
    if (member.method == storedMethod && member.size != member.compressedSize) {
        fail(member.size > member.compressedSize ? ZipResult::TooLarge : ZipResult::Damaged,
             "stored member's size (not its compressed size)", member.localHeaderOffset, member.size,
             member.compressedSize);
        return problem_.result;
    }
    // Dividing avoids the overflow that multiplying an unchecked compressed size could cause. For
    // 10 compressed bytes, 12376 is refused, as (12376 - 1024) / 1032 = 11. Once refused, the
    // product reported below is less than member.size and cannot overflow.
    if (member.method == deflateMethod && member.size > deflateLimitSlack &&
        (member.size - deflateLimitSlack) / deflateLimitRatio > member.compressedSize) {
        fail(ZipResult::TooLarge, "declared size (more than deflate can give from its compressed size)",
             member.localHeaderOffset, member.size, member.compressedSize * deflateLimitRatio + deflateLimitSlack);
        return problem_.result;
    }
    const std::uint64_t dataEnd = directory.directoryOffset;
    const std::uint64_t headerAt = member.localHeaderOffset;
    if (headerAt > dataEnd || localHeaderSize > dataEnd - headerAt) {
        fail(ZipResult::Damaged, "local header (not before the central directory)", headerAt, headerAt, dataEnd);
        return problem_.result;
    }
    ByteCursor cursor(archive_, headerAt);
    const std::uint8_t* header = cursor.take("local header", 1, localHeaderSize);
    if (header == nullptr) {
        fail(cursor.failure().unreadable ? ZipResult::Unreadable : ZipResult::Damaged, "local header", headerAt);
        return problem_.result;
    }
    if (field::u32(header) != localHeaderSignature) {
        fail(ZipResult::Damaged, "local header signature", headerAt);
        return problem_.result;
    }
    // The name and extra field lengths come from the local header, as they can differ from the
    // directory's. With the header at 100, a name of 8 and an extra field of 4, the data starts at
    // 100 + 30 + 12 = 142.
    const std::uint64_t variable = std::uint64_t{field::u16(header + 26)} + field::u16(header + 28);
    const std::uint64_t fixedEnd = headerAt + localHeaderSize;
    if (variable > dataEnd - fixedEnd || member.compressedSize > dataEnd - fixedEnd - variable) {
        fail(ZipResult::Damaged, "member's data (not before the central directory)", headerAt, fixedEnd + variable,
             dataEnd);
        return problem_.result;
    }
    dataStart_ = fixedEnd + variable;
    if (member.method == deflateMethod && !restart()) return problem_.result;
    return ZipResult::Read;
}

// The source holds a pointer to this reader, so the reader must stay where it is while the source
// is in use.
ByteSource MemberReader::source() { return ByteSource::madeBy(&MemberReader::fill, this, member_.size); }

SourceSpan MemberReader::fill(void* context, std::uint64_t offset, std::uint64_t n) {
    auto* reader = static_cast<MemberReader*>(context);
    // After a failure the stream and window may be out of step, so further reads get an empty
    // span.
    if (reader->problem_.result != ZipResult::Read) return SourceSpan{};
    return reader->member_.method == storedMethod ? reader->storedBytes(offset, n) : reader->inflatedBytes(offset, n);
}

SourceSpan MemberReader::storedBytes(std::uint64_t offset, std::uint64_t n) {
    const std::uint64_t at = dataStart_ + offset;
    const SourceSpan span = archive_.bytesFrom(at, n);
    if (span.data == nullptr) {
        fail(ZipResult::Unreadable, "member's data", offset);
        return SourceSpan{};
    }
    // The archive's span may start before at and run on into the next record, so the pointer is
    // moved up and the end cut to the member. With dataStart_ 142 and offset 10, at is 152; a span
    // from 128 is entered at byte 24.
    return SourceSpan{span.data + (at - span.start), offset, std::min(span.end - dataStart_, member_.size)};
}

bool MemberReader::restart() {
    z_stream& z = stream_->z;
    // The first use allocates zlib's state and later ones reset it. If starting fails, ready stays
    // false and the destructor leaves the stream alone.
    if (!stream_->ready) {
        z = z_stream{};
        const int made = inflateInit2(&z, -MAX_WBITS);  // raw deflate, as zip stores it
        if (made == Z_MEM_ERROR) throw std::bad_alloc();
        if (made != Z_OK) return fail(ZipResult::Damaged, "inflate could not start", 0);
        stream_->ready = true;
    } else if (inflateReset(&z) != Z_OK) {
        return fail(ZipResult::Damaged, "inflate could not start", 0);
    }
    // Drops input left from the earlier position; with avail_in at 0 the next inflate is preceded
    // by feedInput, which starts again at the first compressed byte.
    z.next_in = nullptr;
    z.avail_in = 0;
    compressedRead_ = 0;
    windowStart_ = windowEnd_ = 0;
    crc_ = 0;
    ended_ = false;
    return true;
}

// Returns the whole window, which may be wider than the range asked for. Its bytes stay put only
// until the next read, which may shift them or replace the buffer.
SourceSpan MemberReader::inflatedBytes(std::uint64_t offset, std::uint64_t n) {
    // The walk moves forward; a read behind the window starts over.
    if (offset < windowStart_ && !restart()) return SourceSpan{};
    const std::uint64_t goal = offset + n;
    if (goal > windowEnd_) {
        // The bytes before offset go once keeping them would outgrow the window.
        if (goal - windowStart_ > windowLimit_) {
            // With a 256 KiB limit and a window of 0 to 200 KiB, a read of 100 KiB at 190 KiB
            // keeps the last 10 KiB and moves them to the front.
            const std::uint64_t keepFrom = std::min(offset, windowEnd_);
            const auto kept = static_cast<std::size_t>(windowEnd_ - keepFrom);
            if (kept != 0) std::memmove(window_.get(), window_.get() + (keepFrom - windowStart_), kept);
            windowStart_ = keepFrom;
        }
        // Bytes stepped over are inflated a window at a time and dropped.
        while (windowEnd_ < offset) {
            windowStart_ = windowEnd_;
            if (!inflateTo(windowEnd_ + std::min<std::uint64_t>(offset - windowEnd_, windowLimit_), false))
                return SourceSpan{};
            windowStart_ = windowEnd_;
        }
        if (!inflateTo(goal, true)) return SourceSpan{};
    }
    return SourceSpan{window_.get(), windowStart_, windowEnd_};
}

// To be called only when avail_in is 0, as it overwrites next_in. Running out of compressed bytes
// here means that the stream has not reached its end marker.
bool MemberReader::feedInput() {
    z_stream& z = stream_->z;
    const std::uint64_t remaining = member_.compressedSize - compressedRead_;
    if (remaining == 0)
        return fail(ZipResult::Damaged, "member's compressed data (ends inside the deflate stream)", windowEnd_,
                    member_.compressedSize, member_.compressedSize);
    const std::uint64_t at = dataStart_ + compressedRead_;
    const SourceSpan span = archive_.bytesFrom(at, std::min(remaining, inputChunk));
    if (span.data == nullptr) return fail(ZipResult::Unreadable, "member's compressed data", windowEnd_);
    const std::uint64_t given = std::min({span.end - at, remaining, largestCall});
    // zlib reads the archive source's bytes in place, so they must stay valid until avail_in is
    // back to 0.
    z.next_in = const_cast<Bytef*>(span.data + (at - span.start));  // zlib takes its input as not const
    z.avail_in = static_cast<uInt>(given);
    compressedRead_ += given;
    return true;
}

bool MemberReader::inflateTo(std::uint64_t goal, bool ahead) {
    const std::uint64_t needed = goal - windowStart_;
    if (windowCapacity_ < needed) {
        // Capacity doubles from 16 KiB up to the window limit, but a single request larger than
        // the limit still gets all it needs. After a first buffer of 16 KiB, a need of 20 KiB
        // gives 32 KiB.
        const std::uint64_t grown = std::max<std::uint64_t>(
            needed, std::min<std::uint64_t>(windowLimit_, std::max<std::uint64_t>(windowCapacity_ * 2, readAhead)));
        auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(grown));
        if (windowEnd_ > windowStart_)
            std::memcpy(larger.get(), window_.get(), static_cast<std::size_t>(windowEnd_ - windowStart_));
        window_ = std::move(larger);
        windowCapacity_ = static_cast<std::size_t>(grown);
    }
    // Output stops at the declared size, the buffer's end or the read-ahead mark, whichever comes
    // first. The loop ends once goal is reached, so read-ahead is only what the same call happens
    // to yield.
    const std::uint64_t outEnd =
        std::min({member_.size, windowStart_ + windowCapacity_, ahead ? std::max(goal, windowEnd_ + readAhead) : goal});
    z_stream& z = stream_->z;
    while (windowEnd_ < goal) {
        if (ended_)
            return fail(ZipResult::Damaged, "member's data (ends before its declared size)", windowEnd_, windowEnd_,
                        member_.size);
        if (z.avail_in == 0 && !feedInput()) return false;
        std::uint8_t* out = window_.get() + (windowEnd_ - windowStart_);
        const auto room = static_cast<uInt>(std::min(outEnd - windowEnd_, largestCall));
        z.next_out = out;
        z.avail_out = room;
        const int result = inflate(&z, Z_NO_FLUSH);
        const uInt made = room - z.avail_out;
        // Each byte enters the CRC once, in order, including those skipped over, so crc_ covers
        // the member from 0 to windowEnd_.
        crc_ = static_cast<std::uint32_t>(crc32(crc_, out, made));
        windowEnd_ += made;
        produced_ += made;
        // Looked at after the output is counted, because the call that ends the stream can also
        // deliver its last bytes. Z_BUF_ERROR with no input left only asks for more.
        if (result == Z_STREAM_END) {
            ended_ = true;
        } else if (result == Z_MEM_ERROR) {
            throw std::bad_alloc();
        } else if (result != Z_OK && !(result == Z_BUF_ERROR && z.avail_in == 0)) {
            return fail(ZipResult::Damaged, "member's deflate data", windowEnd_);
        }
    }
    return windowEnd_ < member_.size || checkEnd();
}

// The last byte can be out while the end marker is still unread, so inflate goes on with room for
// one byte more. If that byte gets filled, the stream is longer than declared: for 100 bytes it
// would be the 101st.
bool MemberReader::checkEnd() {
    z_stream& z = stream_->z;
    std::uint8_t beyond = 0;
    while (!ended_) {
        if (z.avail_in == 0 && !feedInput()) return false;
        z.next_out = &beyond;
        z.avail_out = 1;
        const int result = inflate(&z, Z_NO_FLUSH);
        if (z.avail_out == 0)
            return fail(ZipResult::TooLarge, "member's data (goes on past its declared size)", member_.size,
                        member_.size + 1, member_.size);
        if (result == Z_STREAM_END) {
            ended_ = true;
        } else if (result == Z_MEM_ERROR) {
            throw std::bad_alloc();
        } else if (result != Z_OK && !(result == Z_BUF_ERROR && z.avail_in == 0)) {
            return fail(ZipResult::Damaged, "member's deflate data", windowEnd_);
        }
    }
    if (crc_ != member_.crc) return fail(ZipResult::Damaged, "CRC-32 of the member's data", 0, crc_, member_.crc);
    return true;
}

}  // namespace morv::zip
