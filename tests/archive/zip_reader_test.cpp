// The zip reader on archives made by Python's zipfile: every member's name
// and bytes as written, whatever the layout (stored, deflated, ZIP64,
// folder entries, "\" and non-ASCII names) and however small the windows;
// a member inflated only as far as it is read; and each damage an archive
// or member can carry refused with its result, never read past.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "archive/zip_directory.h"
#include "archive/zip_member.h"
#include "mesh/byte_cursor.h"
#include "platform/file_handle.h"
#include "tests/support/test_files.h"
#include "tests/support/zip_maker.h"

namespace morv {
namespace {

using testing::ZipEntry;
using zip::ZipResult;

// Gives the same bytes for the same size and seed on each run, so an expected value can be rebuilt
// and a failure repeats. The arithmetic is unsigned and wraps by design. Of each 35 bytes the
// first 7 are pseudo-random and the other 28 count slowly: bytes 0 to 6 are noise, 7 to 12 are 0,
// 13 to 25 are 1, 26 to 34 are 2, and 35 starts noise again.
std::vector<std::uint8_t> patterned(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        // Steps for each byte, also where the value goes unused, so the noise at an index depends
        // on the seed and that index alone.
        state = state * 1103515245u + 12345u;
        // Runs of a few values: deflate finds matches, yet no two runs agree.
        bytes[i] = static_cast<std::uint8_t>((i / 7) % 5 == 0 ? state >> 24 : (i / 13) & 0xFF);
    }
    return bytes;
}

// One archive to make and what it must read back as. The order of entries counts: the test
// compares the directory's member i with entry i.
struct Layout {
    const char* label;
    std::vector<ZipEntry> entries;
    bool zip64;
};

// The 70-byte member is a little longer than the 61-byte window the test uses, so even the small
// one crosses a window's edge. The zip64 layout also carries an empty deflated member, whose
// stream must end properly without giving a byte.
std::vector<Layout> layouts() {
    const std::vector<std::uint8_t> big = patterned(300000, 1);
    const std::vector<std::uint8_t> small = patterned(70, 2);
    return {
        {"stored", {{"a.bin", big, "stored"}, {"sub/b.bin", small, "stored"}}, false},
        {"deflated", {{"a.bin", big, "deflated"}, {"sub/b.bin", small, "deflated"}}, false},
        {"zip64", {{"a.bin", big, "deflated"}, {"sub/b.bin", small, "stored"}, {"c.bin", {}, "deflated"}}, true},
        {"folders", {{"sub/", {}, "stored"}, {"sub/deep/", {}, "stored"}, {"sub/deep/a.bin", big, "deflated"}}, false},
        {"backslash", {{"sub\\b.bin", small, "deflated"}, {"x\\y\\a.bin", big, "stored"}}, false},
        {"utf8", {{"Texturen/\xC3\xA4rger.dds", small, "deflated"}, {"\xE6\x9C\xA8/a.bin", big, "deflated"}}, false},
    };
}

// The archive at path opened and its directory read.
struct OpenArchive {
    FileHandle file;
    std::uint64_t size = 0;
    zip::Directory directory;

    // The check on the open file is an EXPECT because gtest's ASSERT returns from the function,
    // which a constructor does not allow. The size comes from reading the file once, so the file
    // must not change while this object is in use.
    explicit OpenArchive(const std::string& path) : file(std::fopen(path.c_str(), "rb")) {
        EXPECT_TRUE(file != nullptr) << path;
        size = testing::readBytes(path).size();
    }
    // Each call makes a source with its own window over the same open file. It is handed the bare
    // file pointer, so it must not be used after this OpenArchive is gone.
    ByteSource source(std::size_t window = ByteSource::defaultWindow) const {
        return ByteSource::fileRanges(file.get(), size, window);
    }
    // The source ends with this call while the directory stays in the object; members are then
    // opened through a fresh source().
    ZipResult read(zip::ZipProblem& problem) {
        ByteSource bytes = source();
        return zip::readDirectory(bytes, directory, problem);
    }
};

// All of a member's bytes through the cursor, step bytes at a time.
std::vector<std::uint8_t> readThrough(ByteSource& member, std::uint32_t step, bool& ok) {
    ByteCursor cursor(member);
    std::vector<std::uint8_t> bytes;
    while (cursor.remaining() > 0) {
        // The last step is cut to what is left, so the cursor is not asked for more than it has:
        // 70 bytes in steps of 29 go as 29, 29 and 12.
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(step, cursor.remaining()));
        const std::uint8_t* p = cursor.take("data", 1, n);
        // A refused take ends the loop, since remaining() need not reach 0 after a failure. The
        // caller gets the bytes read so far and learns of the failure from ok.
        if (p == nullptr) break;
        bytes.insert(bytes.end(), p, p + n);
    }
    ok = cursor.ok();
    return bytes;
}

TEST(ZipReader, GivesEveryMemberAsWrittenInEveryLayout) {
    // The archives come from Python, so that the reader is not measured against a writer of its
    // own. Without python3 the test shows as skipped rather than failed.
    if (!testing::canMakeZips()) GTEST_SKIP() << "no python3 to make the archives";
    testing::TempDir dir;
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.label);
        const std::string path = dir.file(std::string(layout.label) + ".zip");
        testing::makeZip(path, layout.entries, layout.zip64);
        OpenArchive archive(path);
        zip::ZipProblem problem;
        ASSERT_EQ(archive.read(problem), ZipResult::Read) << zip::zipProblemText(problem);
        ASSERT_EQ(archive.directory.members.size(), layout.entries.size());
        for (std::size_t i = 0; i < layout.entries.size(); ++i) {
            const zip::Member& member = archive.directory.members[i];
            EXPECT_EQ(member.name, layout.entries[i].name);
            EXPECT_EQ(member.isFolder(), layout.entries[i].name.back() == '/');
            if (member.isFolder()) continue;
            // Small windows of both the archive and the member, and odd steps,
            // so that reads straddle every boundary.
            for (const std::size_t window : {std::size_t{61}, zip::MemberReader::defaultWindow}) {
                // 97 and 61 share no factor, and the step of 29 shares none with either, so the
                // edges of archive window, member window and read drift against each other instead
                // of falling together.
                ByteSource archiveBytes = archive.source(window == 61 ? 97 : ByteSource::defaultWindow);
                zip::MemberReader reader(archiveBytes, window);
                ASSERT_EQ(reader.open(member, archive.directory), ZipResult::Read)
                    << zip::zipProblemText(reader.problem());
                // Reads go from this source through the reader to archiveBytes, so the three are
                // declared in that order and end in reverse.
                ByteSource bytes = reader.source();
                bool ok = false;
                EXPECT_EQ(readThrough(bytes, 29, ok), layout.entries[i].data) << member.name;
                EXPECT_TRUE(ok) << zip::zipProblemText(reader.problem());
            }
        }
    }
}

TEST(ZipReader, InflatesOnlyAsFarAsReadAndStepsOverInABoundedWindow) {
    if (!testing::canMakeZips()) GTEST_SKIP() << "no python3 to make the archives";
    testing::TempDir dir;
    const std::vector<std::uint8_t> data = patterned(8u << 20, 3);
    const std::string path = dir.file("large.zip");
    testing::makeZip(path, {{"large.bin", data, "deflated"}});
    OpenArchive archive(path);
    zip::ZipProblem problem;
    ASSERT_EQ(archive.read(problem), ZipResult::Read);
    ByteSource archiveBytes = archive.source();
    zip::MemberReader reader(archiveBytes, 4096);
    ASSERT_EQ(reader.open(archive.directory.members[0], archive.directory), ZipResult::Read);
    ByteSource member = reader.source();
    ByteCursor cursor(member);
    const std::uint8_t* head = cursor.take("head", 1, 100);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(head, head + 100), std::vector<std::uint8_t>(data.begin(), data.begin() + 100));
    // Allows 16 KiB of inflating ahead: at most 16484 bytes after a read of 100, out of 8 MiB. A
    // reader that inflated the whole member on opening would fail here.
    EXPECT_LE(reader.inflated(), 100u + (16u << 10)) << "inflated far beyond the bytes read";
    // Stepping over 6 MiB, then a field longer than the window.
    ASSERT_TRUE(cursor.skip("middle", 6u << 20, 1));
    // 100 bytes taken and 6291456 stepped over put this at 6291556. The field of 10000 bytes ends
    // at 6301556, still inside the 8388608 of the member, and is more than twice the 4096-byte
    // window.
    const std::uint64_t at = cursor.offset();
    const std::uint8_t* field = cursor.take("field", 1, 10000);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(field, field + 10000),
              std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(at),
                                        data.begin() + static_cast<std::ptrdiff_t>(at + 10000)));
    EXPECT_LE(reader.inflated(), at + 10000 + (16u << 10));
    // A read behind the window starts the member over and still gives its bytes.
    ByteCursor again(member, 5);
    const std::uint8_t* early = again.take("early", 1, 3);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(early, early + 3),
              std::vector<std::uint8_t>(data.begin() + 5, data.begin() + 8));
}

// Byte edits of a Python-made archive of two members.
struct Damage {
    const char* label;
    // Gets the directory of the undamaged archive, so offsets taken from it fit the bytes only
    // until the edit resizes them.
    std::function<void(std::vector<std::uint8_t>& bytes, const zip::Directory& directory)> edit;
    ZipResult directoryResult;  // of reading the directory
    ZipResult memberResult;     // of opening the first member, then reading it whole (when the directory was read)
};

// ZIP numbers are stored low byte first, whatever the machine: 0x7FFFFFF0 goes out as F0 FF FF 7F.
// The at() calls throw on an offset outside the archive, so a wrong offset in the table stops the
// test instead of writing elsewhere.
void put16(std::vector<std::uint8_t>& bytes, std::uint64_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}
void put32(std::vector<std::uint8_t>& bytes, std::uint64_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(at + static_cast<std::uint64_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}
void put64(std::vector<std::uint8_t>& bytes, std::uint64_t at, std::uint64_t value) {
    put32(bytes, at, static_cast<std::uint32_t>(value));
    put32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}
// The end record is 22 bytes when the archive has no comment, as here. Its fields are then reached
// from this offset: disk number at 4, member count at 10, directory size at 12, directory offset
// at 16. Needs at least 22 bytes, or the subtraction wraps.
std::uint64_t endRecord(const std::vector<std::uint8_t>& bytes) { return bytes.size() - 22; }
// The first directory entry belongs to a.bin. The edits reach its flags at 8, method at 10, CRC-32
// at 16, compressed size at 20, declared size at 24, name length at 28 and local header offset at
// 42.
std::uint64_t firstEntry(const zip::Directory& directory) { return directory.directoryOffset; }

TEST(ZipReader, RefusesEachDamageWithItsResult) {
    if (!testing::canMakeZips()) GTEST_SKIP() << "no python3 to make the archives";
    testing::TempDir dir;
    // The declared sizes in the table are set around these 200000 bytes: 150000 is too few, 200100
    // is 100 too many. 0xF0000000 is about 4 billion, while deflate, at roughly 1032 to 1, gets
    // about 206 million out of 200000 compressed bytes.
    const std::vector<std::uint8_t> data = patterned(200000, 4);
    const std::string original = dir.file("original.zip");
    testing::makeZip(original, {{"a.bin", data, "deflated"}, {"b.bin", patterned(50, 5), "stored"}});
    const std::string original64 = dir.file("original64.zip");
    testing::makeZip(original64, {{"a.bin", data, "deflated"}, {"b.bin", patterned(50, 5), "stored"}}, true);
    OpenArchive clean(original);
    zip::ZipProblem problem;
    ASSERT_EQ(clean.read(problem), ZipResult::Read);
    const zip::Directory directory = clean.directory;
    const zip::Member first = directory.members[0];

    // Where the directory itself is refused, the last value is a filler: the loop below moves on
    // before comparing it.
    const std::vector<Damage> damages = {
        {"cut to half", [](auto& b, auto&) { b.resize(b.size() / 2); }, ZipResult::Damaged, ZipResult::Read},
        {"cut inside the end record", [](auto& b, auto&) { b.resize(b.size() - 5); }, ZipResult::Damaged,
         ZipResult::Read},
        {"too short for an end record", [](auto& b, auto&) { b.resize(10); }, ZipResult::Damaged, ZipResult::Read},
        {"directory offset past the end", [](auto& b, auto&) { put32(b, endRecord(b) + 16, 0xFFFFFF00u); },
         ZipResult::Damaged, ZipResult::Read},
        {"directory size past the end record", [](auto& b, auto&) { put32(b, endRecord(b) + 12, 0x7FFFFFFFu); },
         ZipResult::Damaged, ZipResult::Read},
        {"count beyond what the directory holds", [](auto& b, auto&) { put16(b, endRecord(b) + 10, 0xFFFF); },
         ZipResult::Damaged, ZipResult::Read},
        {"name length past the directory", [](auto& b, auto& d) { put16(b, firstEntry(d) + 28, 0xFFFF); },
         ZipResult::Damaged, ZipResult::Read},
        {"entry signature broken", [](auto& b, auto& d) { b[firstEntry(d)] ^= 0xFF; }, ZipResult::Damaged,
         ZipResult::Read},
        {"spread over disks", [](auto& b, auto&) { put16(b, endRecord(b) + 4, 1); }, ZipResult::Damaged,
         ZipResult::Read},
        {"local header offset past the data", [](auto& b, auto& d) { put32(b, firstEntry(d) + 42, 0x7FFFFFF0u); },
         ZipResult::Damaged, ZipResult::Read},
        {"encrypted", [](auto& b, auto& d) { put16(b, firstEntry(d) + 8, 1); }, ZipResult::Read, ZipResult::Encrypted},
        {"method 99", [](auto& b, auto& d) { put16(b, firstEntry(d) + 10, 99); }, ZipResult::Read,
         ZipResult::UnknownMethod},
        {"declared size beyond deflate's ratio", [](auto& b, auto& d) { put32(b, firstEntry(d) + 24, 0xF0000000u); },
         ZipResult::Read, ZipResult::TooLarge},
        {"inflates past its declared size", [](auto& b, auto& d) { put32(b, firstEntry(d) + 24, 150000); },
         ZipResult::Read, ZipResult::TooLarge},
        {"declared size past the stream's end", [](auto& b, auto& d) { put32(b, firstEntry(d) + 24, 200100); },
         ZipResult::Read, ZipResult::Damaged},
        {"compressed data cut",
         [=](auto& b, auto& d) { put32(b, firstEntry(d) + 20, static_cast<std::uint32_t>(first.compressedSize / 2)); },
         ZipResult::Read, ZipResult::Damaged},
        {"deflate data broken",
         [](auto& b, auto&) {
             // The local header takes 30 bytes and the name a.bin 5, so without an extra field the
             // deflate stream starts at 35, and this run of 0xFF lies inside it while the header
             // stays whole.
             for (std::size_t i = 40; i < 400; ++i) b[i] = 0xFF;
         },
         ZipResult::Read, ZipResult::Damaged},
        {"CRC-32 wrong", [](auto& b, auto& d) { b[firstEntry(d) + 16] ^= 1; }, ZipResult::Read, ZipResult::Damaged},
        {"local header signature broken", [](auto& b, auto&) { b[0] ^= 0xFF; }, ZipResult::Read, ZipResult::Damaged},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.label);
        // Starts from the undamaged bytes each time, so damages do not add up.
        std::vector<std::uint8_t> bytes = testing::readBytes(original);
        damage.edit(bytes, directory);
        const std::string path = dir.file("damaged.zip");
        testing::writeBytes(path, bytes);
        OpenArchive archive(path);
        // Must be an ASSERT: the code below takes members[0], which exists only if the directory
        // was read.
        ASSERT_EQ(archive.read(problem), damage.directoryResult) << zip::zipProblemText(problem);
        if (damage.directoryResult != ZipResult::Read) {
            // A refused directory must leave no half-filled list behind that a caller could go on
            // to use.
            EXPECT_TRUE(archive.directory.members.empty());
            EXPECT_NE(zip::zipProblemText(problem).find("damaged archive"), std::string::npos);
            continue;
        }
        ByteSource archiveBytes = archive.source();
        zip::MemberReader reader(archiveBytes, 4096);
        ZipResult result = reader.open(archive.directory.members[0], archive.directory);
        // Some damage is refused on opening, some shows only in the data. A wrong CRC-32, for one,
        // is known only once the last byte is inflated, so a member that opens is read to its end.
        if (result == ZipResult::Read) {
            ByteSource member = reader.source();
            bool ok = false;
            readThrough(member, 1000, ok);
            result = ok ? ZipResult::Read : reader.problem().result;
            // Fails if the read stopped while the reader's problem still says Read, that is, a
            // failure without a reason.
            EXPECT_EQ(ok, result == ZipResult::Read);
        }
        EXPECT_EQ(result, damage.memberResult) << zip::zipProblemText(reader.problem());
    }

    // The ZIP64 end records checked as the plain one is.
    const std::vector<std::uint8_t> bytes64 = testing::readBytes(original64);
    // A ZIP64 archive ends with the 56-byte record, the 20-byte locator and the plain 22-byte end
    // record. In a file of 1000 bytes the locator is at 958 and the record at 902.
    const std::uint64_t locator = bytes64.size() - 22 - 20;
    const std::uint64_t record = bytes64.size() - 22 - 20 - 56;
    // The overflowing values test sums that wrap in 64 bits: a directory offset of 1000 plus the
    // size 0xFFFFFFFFFFFFFFF0 gives 984, which would pass a plain comparison with the file's size.
    const std::vector<std::pair<const char*, std::function<void(std::vector<std::uint8_t>&)>>> edits64 = {
        {"record offset past the locator", [&](auto& b) { put64(b, locator + 8, 0xFFFFFFFFFFFFull); }},
        {"count that overflows", [&](auto& b) { put64(b, record + 32, 0xFFFFFFFFFFFFFFFFull); }},
        {"directory offset past the end", [&](auto& b) { put64(b, record + 48, 0x7FFFFFFFFFFFFFFFull); }},
        {"directory size that overflows", [&](auto& b) { put64(b, record + 40, 0xFFFFFFFFFFFFFFF0ull); }},
        {"record signature broken", [&](auto& b) { b[record] ^= 0xFF; }},
    };
    {
        // The unedited archive must read first; otherwise the refusals below could come from
        // something other than the edits.
        OpenArchive archive(original64);
        ASSERT_EQ(archive.read(problem), ZipResult::Read) << zip::zipProblemText(problem);
        ASSERT_EQ(archive.directory.members.size(), 2u);
    }
    for (const auto& [label, edit] : edits64) {
        SCOPED_TRACE(label);
        std::vector<std::uint8_t> bytes = bytes64;
        edit(bytes);
        const std::string path = dir.file("damaged64.zip");
        testing::writeBytes(path, bytes);
        OpenArchive archive(path);
        EXPECT_EQ(archive.read(problem), ZipResult::Damaged);
    }
}

}  // namespace
}  // namespace morv
