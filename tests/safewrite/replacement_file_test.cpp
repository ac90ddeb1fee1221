/*
 * Drives a replacement as a caller would: begin opens a temporary beside the target, the text goes
 * through stream(), and the target changes only once the bytes are committed. The tests judge by
 * what the target reads as and by which entries its folder holds, so a leftover temporary fails
 * them just as a changed target does. The misuse cases share one test body, which expects a death
 * by assertion where assertions are on and an ordinary failed write where they are off.
 */
#include "safewrite/replacement_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::readText;
using testing::TempDir;

// Needs a begin that succeeded, since the stream exists only from then on; the callers assert
// begin first for that reason.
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

    // A new object on the same target also shows that the abandoned attempt left nothing behind
    // that stops the next begin.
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
    // Three refusals, each already at begin: an empty name, a folder that does not exist, and a
    // target that is itself a folder.
    EXPECT_FALSE(file.begin("", ReplacementFile::Mode::Text));
    EXPECT_FALSE(file.begin(dir.file("missing/t.txt").c_str(), ReplacementFile::Mode::Text));
    EXPECT_FALSE(file.begin(dir.path().string().c_str(), ReplacementFile::Mode::Binary));
    EXPECT_TRUE(dir.entries().empty());
}

// Calls out of the order begin, finish, publish are the caller's fault: they
// assert; with assertions off they fail as a write, the target untouched and
// nothing left beside it.
struct MisuseCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    // Runs the calls on file for target; returns the result of the misused one.
    bool (*misuse)(ReplacementFile& file, const char* target);
    // Searched for as a pattern within the dying process's standard error, so "finish before
    // begin" also matches the longer "finish before begin, or twice".
    const char* assertion;
};

class ReplacementMisuse : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(ReplacementMisuse, AssertsAndNeverReplaces) {
    TempDir dir;
    const std::string target = dir.file("t.bin");
    testing::writeText(target, "old");
    ReplacementFile file;
#ifndef NDEBUG
    // The calls run in a child process that the assertion ends without running destructors. A
    // temporary made there can stay behind, so only the target's bytes are compared.
    EXPECT_DEATH(GetParam().misuse(file, target.c_str()), GetParam().assertion);
    EXPECT_EQ(readText(target), "old");
#else
    EXPECT_FALSE(GetParam().misuse(file, target.c_str()));
    EXPECT_EQ(file.failure().step, IoStep::Write);
    EXPECT_EQ(readText(target), "old");
    // The file object is still alive here, so the failed call itself must have removed the
    // temporary; the destructor has not run yet.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.bin"});
#endif
}

bool beginThen(ReplacementFile& file, const char* target) { return file.begin(target, ReplacementFile::Mode::Binary); }

INSTANTIATE_TEST_SUITE_P(Calls, ReplacementMisuse,
                         ::testing::Values(MisuseCase{"CommitWithNothingBegun",
                                                      [](ReplacementFile& file, const char*) {
                                                          // commit goes through finish first, which is why the
                                                          // expected assertion speaks of finish.
                                                          return file.commit(ReplacementFile::Durability::Unsynced);
                                                      },
                                                      "finish before begin"},
                                           MisuseCase{"PublishBeforeFinish",
                                                      [](ReplacementFile& file, const char* target) {
                                                          return beginThen(file, target) &&
                                                                 file.publish(ReplacementFile::Durability::Synced);
                                                      },
                                                      "publish before finish"},
                                           MisuseCase{"FinishTwice",
                                                      [](ReplacementFile& file, const char* target) {
                                                          // The first finish has to succeed for the second,
                                                          // the misused one, to be reached and to give the
                                                          // result.
                                                          return beginThen(file, target) &&
                                                                 file.finish(ReplacementFile::Durability::Unsynced) &&
                                                                 file.finish(ReplacementFile::Durability::Unsynced);
                                                      },
                                                      "finish before begin, or twice"},
                                           MisuseCase{"FinishAfterAFailedBegin",
                                                      [](ReplacementFile& file, const char*) {
                                                          // begin refuses the empty name and returns false, so
                                                          // the || goes on to finish; with && the misused call
                                                          // would never run.
                                                          return file.begin("", ReplacementFile::Mode::Binary) ||
                                                                 file.finish(ReplacementFile::Durability::Unsynced);
                                                      },
                                                      "finish before begin"}),
                         [](const ::testing::TestParamInfo<MisuseCase>& misuse) {
                             return std::string(misuse.param.name);
                         });

}  // namespace
}  // namespace morv
