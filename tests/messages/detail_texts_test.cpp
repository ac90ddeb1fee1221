// The detail line of a writer that gave up on another program's lock tells
// the wait it made, in seconds as people read them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "messages/detail_texts.h"

namespace morv {
namespace {

struct WaitCase {
    std::uint32_t milliseconds;
    const char* said;
};

class LockedDetail : public ::testing::TestWithParam<WaitCase> {};

TEST_P(LockedDetail, TellsTheWaitInSeconds) {
    EXPECT_EQ(detail::ioFailure({IoStep::Locked, GetParam().milliseconds}),
              std::string("another program is writing the file (waited ") + GetParam().said + " for it to finish)");
}

INSTANTIATE_TEST_SUITE_P(Waits, LockedDetail,
                         ::testing::Values(WaitCase{10000, "10 s"}, WaitCase{250, "0.25 s"}, WaitCase{1500, "1.5 s"},
                                           WaitCase{1, "0.001 s"}, WaitCase{0, "0 s"}));

}  // namespace
}  // namespace morv
