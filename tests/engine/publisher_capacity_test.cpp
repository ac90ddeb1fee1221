// The meshes a batch keeps on their way to the publisher: with the
// temporaries its workers have open, they fit the interrupt tracker's room
// at every thread count and limit of open files, so that an interrupt finds
// every temporary tracked. (The limit itself: BatchFileLimit in batch_posix_test.)
#include <gtest/gtest.h>

#include <cstddef>

#include "engine/batch.h"
#include "engine/worker_threads.h"
#include "safewrite/interrupt.h"

namespace morv {
namespace {

class PublisherCapacity : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PublisherCapacity, FitsTheInterruptTrackerAndTheOpenFileLimit) {
    const std::size_t openFiles = GetParam();
    for (unsigned threads = 1; threads <= maxThreadCount; ++threads) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const std::size_t capacity = publisherCapacityFor(threads, openFiles);
        EXPECT_GE(capacity, 1u);
        // Each mesh on its way tracks one temporary, each worker up to two.
        EXPECT_LE(capacity + 2 * threads, static_cast<std::size_t>(interrupt::trackedSlots));
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(OpenFileLimits, PublisherCapacity,
                         ::testing::Values(std::size_t{64}, std::size_t{1024}, std::size_t{65536},
                                           std::size_t{1} << 20));

}  // namespace
}  // namespace morv
