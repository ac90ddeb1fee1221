/*
 * Checks that bytes written to a ReplacementFile go to a temporary beside the target, and that the
 * target takes them only once commit succeeds. Destroying the object without a commit removes the
 * temporary. The second test covers the begin and commit calls that must be refused.
 */
#include "safewrite/replacement_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::readText;
using testing::TempDir;

void put(ReplacementFile& file, const char* text) { std::fputs(text, file.stream()); }

TEST(ReplacementFile, TargetChangesOnlyOnCommit) {
    TempDir dir;
    const std::string target = dir.file("t.bin");
    testing::writeText(target, "old");
    {
        ReplacementFile file;
        ASSERT_TRUE(file.begin(target.c_str(), ReplacementFile::Mode::Binary));
        put(file, "abandoned");
        EXPECT_EQ(readText(target), "old");
        EXPECT_EQ(dir.entries().size(), 2u);  // the target and its temporary
    }                                         // not committed: the temporary goes, the target stays
    EXPECT_EQ(readText(target), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.bin"});

    ReplacementFile file;
    ASSERT_TRUE(file.begin(target.c_str(), ReplacementFile::Mode::Binary));
    put(file, "new");
    ASSERT_TRUE(file.commit(ReplacementFile::Durability::Synced));
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.bin"});
}

TEST(ReplacementFile, RefusesWhatCannotBeReplaced) {
    TempDir dir;
    ReplacementFile file;
    EXPECT_FALSE(file.begin("", ReplacementFile::Mode::Text));
    // The parent folder does not exist, so no temporary can be made beside the target; the next
    // call names a folder, not a file.
    EXPECT_FALSE(file.begin(dir.file("missing/t.txt").c_str(), ReplacementFile::Mode::Text));
    EXPECT_FALSE(file.begin(dir.path().string().c_str(), ReplacementFile::Mode::Binary));
    EXPECT_FALSE(file.commit(ReplacementFile::Durability::Unsynced));  // nothing begun
    // A refused begin must not leave a temporary behind either.
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
}  // namespace morv
