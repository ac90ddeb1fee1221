/*
 * Locates the central directory from the archive's tail and turns its entries into Members.
 * readDirectory drives this: readPlace finds the end record, or the ZIP64 one a locator points to,
 * and gives a DirectoryPlace; once that place has passed its checks, one cursor walks the entries
 * and readEntry fills a Member for each, with applyZip64Extra supplying values too large for 32
 * bits. Failures go through damaged or cursorProblem, which fill the ZipProblem and return its
 * result to be passed up. Bounds are tested by subtracting from the limit, because adding offsets
 * read from the archive could wrap around.
 */
#include "archive/zip_directory.h"

#include <algorithm>

#include "archive/zip_fields.h"
#include "mesh/byte_cursor.h"

namespace morv::zip {
namespace {

constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t zip64EndSignature = 0x06064b50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t entrySignature = 0x02014b50;
// These sizes cover only the fixed part of each record; names, extra fields and comments come
// after it. The ZIP64 record's 56 bytes end with the last field used, the 8-byte offset at 48.
constexpr std::uint32_t endRecordSize = 22;
constexpr std::uint32_t zip64LocatorSize = 20;
constexpr std::uint32_t zip64EndRecordSize = 56;
constexpr std::uint32_t entrySize = 46;
// The most a 16-bit length can state, so the search covers at most the last 22 + 65535 = 65557
// bytes.
constexpr std::uint32_t longestComment = 0xFFFF;
constexpr std::uint16_t zip64ExtraId = 0x0001;

// Where the directory lies, as the end records give it.
struct DirectoryPlace {
    std::uint64_t endOffset = 0;  // the end record's (or the ZIP64 end record's) offset: the directory ends before it
    // Count, size and offset are as the archive states them; readDirectory checks them before use.
    std::uint64_t count = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

// Returns the result it stores, so that a failed check needs a single return statement. With value
// and allowed both 0, the detail line leaves the bounds out.
ZipResult damaged(ZipProblem& problem, const char* what, std::uint64_t offset, std::uint64_t value = 0,
                  std::uint64_t allowed = 0) {
    problem = ZipProblem{ZipResult::Damaged, what, offset, value, allowed};
    return ZipResult::Damaged;
}

// The problem of a cursor that failed: a read past the end, or bytes that could not be read.
ZipResult cursorProblem(const ByteCursor& cursor, ZipProblem& problem) {
    const CursorFailure& failure = cursor.failure();
    if (failure.unreadable) {
        problem = ZipProblem{ZipResult::Unreadable, failure.field, failure.offset, 0, 0};
        return ZipResult::Unreadable;
    }
    return damaged(problem, failure.field, failure.offset, failure.needed, failure.remaining);
}

// The last end record whose comment ends inside the archive, searched
// backwards over the longest comment there can be.
ZipResult findEndRecord(ByteSource& archive, std::uint64_t& at, ZipProblem& problem) {
    const std::uint64_t size = archive.size();
    if (size < endRecordSize) return damaged(problem, "end of central directory record", 0, size, endRecordSize);
    const std::uint64_t searched = std::min<std::uint64_t>(size, endRecordSize + longestComment);
    ByteCursor cursor(archive, size - searched);
    const std::uint8_t* tail = cursor.take("end of central directory record", 1, static_cast<std::uint32_t>(searched));
    if (tail == nullptr) return cursorProblem(cursor, problem);
    // The test comes before the decrement, so index 0 is still tried and the body never sees a
    // wrapped index. In a 100-byte archive i runs from 78 down to 0.
    for (std::uint64_t i = searched - endRecordSize + 1; i-- > 0;) {
        const std::uint8_t* p = tail + i;
        if (field::u32(p) != endSignature) continue;
        const std::uint64_t commentLength = field::u16(p + 20);
        // The signature's bytes can also occur inside other data; a comment that would run past
        // the archive's end rules the position out and the search goes on. At i = 70 of 100 bytes,
        // a comment of up to 100 - 70 - 22 = 8 bytes is accepted.
        if (commentLength > searched - i - endRecordSize) continue;
        at = size - searched + i;
        return ZipResult::Read;
    }
    return damaged(problem, "end of central directory record", size, 0, 0);
}

ZipResult readPlace(ByteSource& archive, DirectoryPlace& place, ZipProblem& problem) {
    std::uint64_t endAt = 0;
    if (const ZipResult found = findEndRecord(archive, endAt, problem); found != ZipResult::Read) return found;
    ByteCursor cursor(archive, endAt);
    const std::uint8_t* end = cursor.take("end of central directory record", 1, endRecordSize);
    if (end == nullptr) return cursorProblem(cursor, problem);
    const std::uint16_t disk = field::u16(end + 4);
    const std::uint16_t directoryDisk = field::u16(end + 6);
    place = DirectoryPlace{endAt, field::u16(end + 10), field::u32(end + 12), field::u32(end + 16)};
    // A ZIP64 locator right before the end record points to the ZIP64 end
    // record, whose values hold when a field here is full or not.
    if (endAt >= zip64LocatorSize) {
        ByteCursor locatorCursor(archive, endAt - zip64LocatorSize);
        const std::uint8_t* locator = locatorCursor.take("ZIP64 end of central directory locator", 1, zip64LocatorSize);
        if (locator == nullptr) return cursorProblem(locatorCursor, problem);
        // Without this signature the 20 bytes belong to something else, and the plain end record's
        // values stand.
        if (field::u32(locator) == zip64LocatorSignature) {
            const std::uint64_t recordAt = field::u64(locator + 8);
            const std::uint64_t locatorAt = endAt - zip64LocatorSize;
            // The record must fit whole before the locator. Comparing recordAt first keeps the
            // subtraction from wrapping; with the locator at 1000, the last offset accepted is
            // 944.
            if (recordAt > locatorAt || zip64EndRecordSize > locatorAt - recordAt)
                return damaged(problem, "ZIP64 end of central directory record offset", locatorAt + 8, recordAt,
                               locatorAt);
            ByteCursor recordCursor(archive, recordAt);
            const std::uint8_t* record =
                recordCursor.take("ZIP64 end of central directory record", 1, zip64EndRecordSize);
            if (record == nullptr) return cursorProblem(recordCursor, problem);
            if (field::u32(record) != zip64EndSignature)
                return damaged(problem, "ZIP64 end of central directory record signature", recordAt);
            if (field::u32(record + 16) != 0 || field::u32(record + 20) != 0)
                return damaged(problem, "disk number (archives spread over several disks are not read)", recordAt + 16);
            // All values are replaced, not just the full ones, and endOffset becomes the ZIP64
            // record's own offset, so the directory has to end before that record too.
            place = DirectoryPlace{recordAt, field::u64(record + 32), field::u64(record + 40), field::u64(record + 48)};
            return ZipResult::Read;
        }
    }
    // Reached only when no ZIP64 locator was found; otherwise the ZIP64 record's own disk numbers
    // were tested instead.
    if (disk != 0 || directoryDisk != 0)
        return damaged(problem, "disk number (archives spread over several disks are not read)", endAt + 4);
    return ZipResult::Read;
}

// The ZIP64 extra field of an entry, if any, in place of the entry's full fields.
ZipResult applyZip64Extra(const std::uint8_t* extra, std::uint64_t length, std::uint64_t extraAt, Member& member,
                          bool sizeFull, bool compressedFull, bool offsetFull, ZipProblem& problem) {
    std::uint64_t at = 0;
    // at never passes length, so the subtraction cannot wrap. Fewer than 4 bytes left cannot hold
    // an id and a length, and end the walk.
    while (length - at >= 4) {
        const std::uint16_t id = field::u16(extra + at);
        const std::uint64_t dataLength = field::u16(extra + at + 2);
        at += 4;
        if (dataLength > length - at) return damaged(problem, "extra field", extraAt + at - 4, dataLength, length - at);
        if (id == zip64ExtraId) {
            const std::uint8_t* data = extra + at;
            std::uint64_t used = 0;
            // Takes the next 8-byte value, or leaves value and used untouched when fewer than 8
            // bytes remain.
            const auto next = [&](std::uint64_t& value) {
                if (8 > dataLength - used) return false;
                value = field::u64(data + used);
                used += 8;
                return true;
            };
            // The field holds only the values whose 32-bit counterparts are full, packed in this
            // order, so one that is not full must not advance used. With only the offset full it
            // is read at data + 0; with all three full, at data + 16.
            if ((sizeFull && !next(member.size)) || (compressedFull && !next(member.compressedSize)) ||
                (offsetFull && !next(member.localHeaderOffset)))
                return damaged(problem, "ZIP64 extra field", extraAt + at - 4, dataLength, used + 8);
            return ZipResult::Read;
        }
        at += dataLength;
    }
    // A full field with no ZIP64 value leaves the real size or offset unknown, so the marker is
    // not taken for a number.
    if (sizeFull || compressedFull || offsetFull)
        return damaged(problem, "ZIP64 extra field (missing for a full size or offset)", extraAt, 0, 0);
    return ZipResult::Read;
}

ZipResult readEntry(ByteCursor& cursor, std::uint64_t directoryEnd, std::uint64_t dataEnd, Member& member,
                    ZipProblem& problem) {
    const std::uint64_t entryAt = cursor.offset();
    // The cursor starts no later than directoryEnd and each entry is checked to end within it, so
    // this difference cannot wrap.
    if (entrySize > directoryEnd - entryAt)
        return damaged(problem, "central directory entry", entryAt, entrySize, directoryEnd - entryAt);
    const std::uint8_t* entry = cursor.take("central directory entry", 1, entrySize);
    if (entry == nullptr) return cursorProblem(cursor, problem);
    if (field::u32(entry) != entrySignature) return damaged(problem, "central directory entry signature", entryAt);
    member.flags = field::u16(entry + 8);
    member.method = field::u16(entry + 10);
    member.crc = field::u32(entry + 16);
    const std::uint32_t compressed = field::u32(entry + 20);
    const std::uint32_t size = field::u32(entry + 24);
    const std::uint16_t nameLength = field::u16(entry + 28);
    const std::uint16_t extraLength = field::u16(entry + 30);
    const std::uint16_t commentLength = field::u16(entry + 32);
    const std::uint32_t offset = field::u32(entry + 42);
    const std::uint64_t variable = std::uint64_t{nameLength} + extraLength + commentLength;
    if (variable > directoryEnd - cursor.offset())
        return damaged(problem, "central directory entry's name, extra field and comment", entryAt, variable,
                       directoryEnd - cursor.offset());
    const std::uint8_t* name = cursor.take("member name", 1, nameLength);
    if (name == nullptr) return cursorProblem(cursor, problem);
    // The stored name has no terminating zero, so its length has to be given.
    member.name.assign(reinterpret_cast<const char*>(name), nameLength);
    member.compressedSize = compressed;
    member.size = size;
    member.localHeaderOffset = offset;
    const std::uint64_t extraAt = cursor.offset();
    const std::uint8_t* extra = cursor.take("extra field", 1, extraLength);
    if (extra == nullptr) return cursorProblem(cursor, problem);
    // 0xFFFFFFFF marks a field as full. The 32-bit values were put into member beforehand, so
    // those that are not full stay as they are.
    const ZipResult extended = applyZip64Extra(extra, extraLength, extraAt, member, size == 0xFFFFFFFF,
                                               compressed == 0xFFFFFFFF, offset == 0xFFFFFFFF, problem);
    if (extended != ZipResult::Read) return extended;
    // The comment is not kept, but the cursor has to pass it to stand at the next entry.
    cursor.skip("entry comment", 1, commentLength);
    if (!cursor.ok()) return cursorProblem(cursor, problem);
    // A member's local header and data lie before the directory.
    if (member.localHeaderOffset > dataEnd || member.compressedSize > dataEnd - member.localHeaderOffset)
        return damaged(problem, "member's local header offset and compressed size", entryAt + 20,
                       member.localHeaderOffset, dataEnd);
    return ZipResult::Read;
}

}  // namespace

ZipResult readDirectory(ByteSource& archive, Directory& directory, ZipProblem& problem) {
    // Cleared first, so that an early return leaves no members of an earlier call behind.
    directory = Directory{};
    problem = ZipProblem{};
    DirectoryPlace place;
    if (const ZipResult read = readPlace(archive, place, problem); read != ZipResult::Read) return read;
    if (place.offset > place.endOffset || place.size > place.endOffset - place.offset)
        return damaged(problem, "central directory offset and size", place.endOffset, place.offset, place.endOffset);
    // Each entry takes at least its fixed part: a count beyond that is refused
    // before anything is reserved for it.
    if (place.count > place.size / entrySize)
        return damaged(problem, "central directory entry count", place.endOffset, place.count, place.size / entrySize);
    const std::uint64_t directoryEnd = place.offset + place.size;
    directory.directoryOffset = place.offset;
    // The count is now bounded by the directory's size: 1000 bytes allow at most 1000 / 46 = 21
    // entries.
    directory.members.reserve(static_cast<std::size_t>(place.count));
    ByteCursor cursor(archive, place.offset);
    for (std::uint64_t i = 0; i < place.count; ++i) {
        Member& member = directory.members.emplace_back();
        // The directory's start doubles as the end of the space for members' data.
        const ZipResult read = readEntry(cursor, directoryEnd, place.offset, member, problem);
        if (read != ZipResult::Read) {
            // Drops the partly filled member together with those before it, so a caller never gets
            // a shortened list.
            directory = Directory{};
            return read;
        }
    }
    return ZipResult::Read;
}

}  // namespace morv::zip
