#include "engine/file_identity_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace morv {
namespace {

platform::FileIdentity identity(std::uint64_t volume, std::uint64_t index, std::uint64_t high = 0) {
    return {volume, index, high};
}

// Against a plain set, over identities given in a random order with repeats,
// through many merges of every size up to the run's whole length: each one
// asked about before and after it goes in, and every one not put in.
TEST(FileIdentitySet, AnswersAsASetThroughEveryMerge) {
    for (const std::size_t latestMost : {1u, 2u, 3u, 7u, 64u}) {
        std::mt19937_64 random(latestMost);
        FileIdentitySet set(latestMost);
        std::set<platform::FileIdentity> expected;
        for (int i = 0; i < 3000; ++i) {
            const platform::FileIdentity id = identity(random() % 3, random() % 500, random() % 2);
            ASSERT_EQ(set.contains(id), expected.contains(id)) << "latestMost " << latestMost << ", step " << i;
            set.insert(id);
            expected.insert(id);
            ASSERT_TRUE(set.contains(id));
        }
        for (std::uint64_t volume = 0; volume < 4; ++volume)
            for (std::uint64_t index = 0; index < 520; ++index)
                for (std::uint64_t high = 0; high < 3; ++high) {
                    const platform::FileIdentity id = identity(volume, index, high);
                    ASSERT_EQ(set.contains(id), expected.contains(id)) << volume << " " << index << " " << high;
                }
    }
}

// Identities that come in falling and rising order, the merge's two ends.
TEST(FileIdentitySet, KeepsIdentitiesThatComeInOrderOrAgainstIt) {
    FileIdentitySet falling(4);
    FileIdentitySet rising(4);
    for (std::uint64_t i = 0; i < 100; ++i) {
        falling.insert(identity(1, 1000 - i));
        rising.insert(identity(1, i));
    }
    for (std::uint64_t i = 0; i < 100; ++i) {
        EXPECT_TRUE(falling.contains(identity(1, 1000 - i)));
        EXPECT_TRUE(rising.contains(identity(1, i)));
        EXPECT_FALSE(falling.contains(identity(1, 800 - i)));
        EXPECT_FALSE(rising.contains(identity(2, i)));
    }
}

}  // namespace
}  // namespace morv
