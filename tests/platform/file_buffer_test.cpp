#include "platform/file_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/in_memory.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

std::vector<std::uint8_t> pattern(std::size_t length, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + seed + (i >> 12));
    return bytes;
}

bool holds(const FileBuffer& buffer, const std::vector<std::uint8_t>& bytes) {
    return buffer.size == bytes.size() && std::memcmp(buffer.data.get(), bytes.data(), bytes.size()) == 0;
}

// Sizes on both sides of the large-page threshold, read into one buffer:
// it grows to exactly a longer file and keeps its block for a shorter one.
TEST(FileBuffer, ReadsWholeFilesAndGrowsOnlyWhenNeeded) {
    testing::TempDir dir;
    FileBuffer buffer;
    struct Step {
        std::size_t length;
        std::size_t capacity;
    };
    const std::size_t large = (9u << 20) + 12345;  // holds aligned 2 MiB pages whatever the block's start
    const std::size_t exactPages = 16u << 20;      // a whole number of large pages, no partial last one
    for (const Step step : {Step{100, 100}, Step{large, large}, Step{5000, large}, Step{large + 1, large + 1},
                            Step{exactPages, exactPages}}) {
        const std::vector<std::uint8_t> bytes = pattern(step.length, static_cast<std::uint8_t>(step.length));
        const std::string path = dir.file(std::to_string(step.length) + ".bin");
        testing::writeBytes(path, bytes);
        IoFailure why;
        ASSERT_TRUE(buffer.readWholeFile(path.c_str(), why));
        EXPECT_TRUE(holds(buffer, bytes)) << step.length;
        EXPECT_EQ(buffer.capacity, step.capacity) << step.length;
    }
}

TEST(FileBuffer, UnreadableFilesLeaveTheBufferAsItWas) {
    testing::TempDir dir;
    const std::string empty = dir.file("empty");
    testing::writeText(empty, "");
    const std::vector<std::uint8_t> bytes = pattern(64, 1);
    FileBuffer buffer;
    testing::fillBuffer(buffer, bytes.data(), bytes.size());
    for (const std::string& path : {empty, dir.file("missing"), dir.path().string(), std::string()}) {
        IoFailure why;
        EXPECT_FALSE(buffer.readWholeFile(path.c_str(), why)) << path;
        EXPECT_TRUE(holds(buffer, bytes)) << path;
    }
}

}  // namespace
}  // namespace morv
