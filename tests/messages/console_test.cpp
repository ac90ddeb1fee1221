// Holding a thread's messages back: nothing is printed while a capture
// lives, print() gives every byte to the stream it was meant for, in order,
// and captures belong to their thread.
#include "messages/console.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace morv {
namespace {

struct Printed {
    std::string output;
    std::string errors;
};

// Both streams are redirected for the whole process, so text from other threads that body starts
// and joins is caught too. GoogleTest allows one capturer per stream at a time, so body must not
// call printedBy itself.
template <typename Body>
Printed printedBy(Body body) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    body();
    Printed printed;
    printed.output = ::testing::internal::GetCapturedStdout();
    printed.errors = ::testing::internal::GetCapturedStderr();
    return printed;
}

// Covers both streams: streamMessage and formattedMessage reach standard output, detailMessage
// standard error. Only the formatted text carries its own newline; streamMessage adds one, and
// %d%% with 50 gives "50%".
void issueOneOfEach() {
    streamMessage("ERROR! one");
    formattedMessage("%s %d%%\n", "two", 50);
    detailMessage("mesh.staticMesh", "three");
    streamMessage("four");
}

TEST(MessageCapture, HoldsEveryMessageUntilPrinted) {
    HeldMessages held;
    const Printed during = printedBy([&] {
        MessageCapture capture(held);
        issueOneOfEach();
    });
    // The capture ended inside the body, so this also shows that its destructor prints nothing.
    EXPECT_EQ(during.output, "");
    EXPECT_EQ(during.errors, "");
    EXPECT_TRUE(held.hasDetails());

    const Printed after = printedBy([&] { held.print(); });
    EXPECT_EQ(after.output, "ERROR! one\ntwo 50%\nfour\n");
    EXPECT_EQ(after.errors, "morvMaterials: mesh.staticMesh: three\n");
    // The same bytes as when nothing is captured.
    EXPECT_EQ(printedBy(issueOneOfEach).output, after.output);
}

TEST(MessageCapture, TheInnermostTakesTheMessagesAndEndsWithItsScope) {
    HeldMessages outer;
    HeldMessages inner;
    const Printed printed = printedBy([&] {
        MessageCapture outerCapture(outer);
        streamMessage("a");
        {
            // Ends before "c" is sent, which must then go to outer again.
            MessageCapture innerCapture(inner);
            streamMessage("b");
        }
        streamMessage("c");
    });
    EXPECT_EQ(printed.output, "");
    EXPECT_FALSE(outer.hasDetails());
    EXPECT_EQ(printedBy([&] { outer.print(); }).output, "a\nc\n");
    EXPECT_EQ(printedBy([&] { inner.print(); }).output, "b\n");
    // With both captures gone, a message goes straight to standard output.
    EXPECT_EQ(printedBy([] { streamMessage("d"); }).output, "d\n");
}

TEST(MessageCapture, BelongsToItsThread) {
    HeldMessages held;
    const Printed printed = printedBy([&] {
        MessageCapture capture(held);
        // Joining here makes the other thread write while this thread's capture still lives.
        std::jthread([] { streamMessage("from the other thread"); }).join();
        streamMessage("from this thread");
    });
    EXPECT_EQ(printed.output, "from the other thread\n");
    EXPECT_EQ(printedBy([&] { held.print(); }).output, "from this thread\n");
}

}  // namespace
}  // namespace morv
