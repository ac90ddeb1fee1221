// The test runner's entry point.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

#include "tests/support/sanitized.h"

#if defined(__SANITIZE_THREAD__) || MORV_HAS_FEATURE(thread_sanitizer)
// The fault and interrupt tests run the tool's commands in a fork of this
// process (tests/support/seam_run.h), and some of those start threads: the
// thread sanitizer lets a forked child do so (its own background thread is
// the only other one here, and holds no lock of the test's).
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
    // In-process tests capture the tool's messages; keep them byte for byte
    // as on other platforms rather than with text-mode line ends.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
