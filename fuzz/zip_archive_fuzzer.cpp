// The zip reader on any bytes as an archive: the directory is read, and each
// member it lists (a few at most) is opened and read whole through the
// bounded cursor twice, with windows of different sizes and steps; both
// reads must give the same result and the same bytes, and a read that
// succeeded exactly the member's declared size. Nothing may read outside
// the input, allocate without bound, or crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/zip_directory.h"
#include "archive/zip_member.h"
#include "fuzz/fuzz_support.h"
#include "mesh/byte_cursor.h"
#include "platform/byte_source.h"

namespace {

constexpr std::size_t membersRead = 4;
// Bytes of a member read at most: past them a read stops, as a mesh's does
// at its material section.
constexpr std::uint64_t bytesRead = std::uint64_t{1} << 20;

struct Read {
    morv::zip::ZipResult result = morv::zip::ZipResult::Read;
    std::vector<std::uint8_t> bytes;
};

Read readMember(const std::uint8_t* data, std::size_t size, const morv::zip::Directory& directory,
                const morv::zip::Member& member, std::size_t window, std::uint32_t step) {
    morv::ByteSource archive = morv::ByteSource::inMemory(data, size);
    morv::zip::MemberReader reader(archive, window);
    Read read;
    read.result = reader.open(member, directory);
    if (read.result != morv::zip::ZipResult::Read) return read;
    morv::ByteSource source = reader.source();
    MORV_FUZZ_CHECK(source.size() == member.size);
    morv::ByteCursor cursor(source);
    while (cursor.remaining() > 0 && read.bytes.size() < bytesRead) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(step, cursor.remaining()));
        const std::uint8_t* p = cursor.take("data", 1, n);
        if (p == nullptr) break;
        read.bytes.insert(read.bytes.end(), p, p + n);
    }
    if (!cursor.ok()) {
        read.result = reader.problem().result;
        MORV_FUZZ_CHECK(read.result != morv::zip::ZipResult::Read);
        read.bytes.clear();
    }
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    morv::fuzz::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    morv::ByteSource archive = morv::ByteSource::inMemory(data, size);
    morv::zip::Directory directory;
    morv::zip::ZipProblem problem;
    const morv::zip::ZipResult result = morv::zip::readDirectory(archive, directory, problem);
    if (result != morv::zip::ZipResult::Read) {
        MORV_FUZZ_CHECK(directory.members.empty());
        MORV_FUZZ_CHECK(!morv::zip::zipProblemText(problem).empty());
        return 0;
    }
    MORV_FUZZ_CHECK(directory.directoryOffset <= size);
    for (std::size_t i = 0; i < directory.members.size() && i < membersRead; ++i) {
        const morv::zip::Member& member = directory.members[i];
        MORV_FUZZ_CHECK(member.localHeaderOffset <= directory.directoryOffset);
        const Read small = readMember(data, size, directory, member, 7, 61);
        const Read large = readMember(data, size, directory, member, morv::zip::MemberReader::defaultWindow, 4096);
        // A read cut short at bytesRead may miss a fault at the member's end
        // that the other read, in larger steps, reached: compare what both read.
        const bool bothWhole = small.bytes.size() == member.size && large.bytes.size() == member.size;
        if (bothWhole || (small.result != morv::zip::ZipResult::Read && large.result != morv::zip::ZipResult::Read))
            MORV_FUZZ_CHECK(small.result == large.result);
        if (small.result == morv::zip::ZipResult::Read && large.result == morv::zip::ZipResult::Read) {
            const std::size_t common = std::min(small.bytes.size(), large.bytes.size());
            MORV_FUZZ_CHECK(std::equal(small.bytes.begin(), small.bytes.begin() + static_cast<std::ptrdiff_t>(common),
                                       large.bytes.begin()));
            if (small.bytes.size() < bytesRead) MORV_FUZZ_CHECK(small.bytes.size() == member.size);
        }
    }
    return 0;
}
