/*
 * Sends each message straight to standard output or standard error or, while the calling thread
 * has a capture, into that capture's HeldMessages as a piece tagged with its stream. The
 * thread-local activeCapture decides which: MessageCapture's constructor sets it and its
 * destructor puts the previous one back, so nested captures must end in the reverse order of their
 * start. Pieces keep the order of issue, and the functions that print or join them remove none, so
 * held messages can be read again after printing.
 */
#include "messages/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "messages/detail_texts.h"
#include "messages/message_texts.h"
#include "messages/printable_name.h"
#include "platform/files.h"

namespace morv {
namespace {

// Not owned: it points at the thread's innermost living MessageCapture. Work handed to another
// thread is not captured by it, since that thread has its own pointer.
thread_local MessageCapture* activeCapture = nullptr;

}  // namespace

// The message functions are free functions and cannot reach the private pieces_ and Stream; as a
// friend of both classes this struct does it for them, so HeldMessages needs no public way to add
// a piece.
struct CaptureAccess {
    static void add(MessageCapture& capture, HeldMessages::Stream stream, std::string text) {
        capture.into_.pieces_.push_back({stream, std::move(text)});
    }
    static constexpr HeldMessages::Stream output = HeldMessages::Stream::Output;
    static constexpr HeldMessages::Stream error = HeldMessages::Stream::Error;
};

void streamMessage(const char* text) {
    if (activeCapture != nullptr) {
        CaptureAccess::add(*activeCapture, CaptureAccess::output, std::string(text).append("\n"));
        return;
    }
    platform::writeStream(stdout, text, std::strlen(text));
    platform::writeStream(stdout, "\n", 1);
    platform::flushStream(stdout);
}

void detailMessage(std::string_view file, std::string_view what) {
    if (activeCapture != nullptr) {
        // A held piece owns its text, so this path has to build the line in memory, unlike the
        // direct one below.
        std::string line = "morvMaterials: ";
        line.append(printableName(file)).append(": ").append(printableName(what)).append("\n");
        CaptureAccess::add(*activeCapture, CaptureAccess::error, std::move(line));
        return;
    }
    // Written in pieces, with nothing allocated: this also reports that memory ran out.
    constexpr std::string_view tool = "morvMaterials: ";
    platform::writeStream(stderr, tool.data(), tool.size());
    writePrintable(stderr, file);
    platform::writeStream(stderr, ": ", 2);
    writePrintable(stderr, what);
    platform::writeStream(stderr, "\n", 1);
}

void commandLineDetailMessage(std::string_view what) {
    // Built before the choice, as both paths need it whole: one moves it into the capture, the
    // other writes it in a single call.
    std::string line = "morvMaterials: ";
    line.append(printableName(what)).append("\n");
    if (activeCapture != nullptr) {
        CaptureAccess::add(*activeCapture, CaptureAccess::error, std::move(line));
        return;
    }
    platform::writeStream(stderr, line.data(), line.size());
}

void formattedMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses args up, so the second pass needs its own copy, taken before it.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    // A length of 0 or a negative one (a formatting error) leaves text empty; under a capture that
    // still adds an empty piece.
    if (length > 0) {
        // One char more for the null that vsnprintf writes: a 3-character message gets 4, then is
        // cut back to 3 so that the null is not printed.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    if (activeCapture == nullptr) {
        platform::writeStream(stdout, text.data(), text.size());
        return;
    }
    CaptureAccess::add(*activeCapture, CaptureAccess::output, std::move(text));
}

// outer_ must take the old activeCapture before the body replaces it.
MessageCapture::MessageCapture(HeldMessages& into) : into_(into), outer_(activeCapture) { activeCapture = this; }

// Must run on the thread that made the capture, since it sets that thread's pointer.
MessageCapture::~MessageCapture() { activeCapture = outer_; }

bool HeldMessages::hasDetails() const {
    for (const Piece& piece : pieces_)
        if (piece.stream == Stream::Error) return true;
    return false;
}

void HeldMessages::print() const {
    for (const Piece& piece : pieces_) {
        if (piece.stream == Stream::Output) {
            platform::writeStream(stdout, piece.text.data(), piece.text.size());
        } else {
            platform::flushStream(stdout);  // what came before it on a shared terminal stays before it
            platform::writeStream(stderr, piece.text.data(), piece.text.size());
        }
    }
    platform::flushStream(stdout);
}

void HeldMessages::printDetails() const {
    // Without details standard output is not even flushed.
    if (!hasDetails()) return;
    platform::flushStream(stdout);
    for (const Piece& piece : pieces_)
        if (piece.stream == Stream::Error) platform::writeStream(stderr, piece.text.data(), piece.text.size());
}

std::string HeldMessages::output() const {
    std::string text;
    for (const Piece& piece : pieces_)
        if (piece.stream == Stream::Output) text += piece.text;
    return text;
}

std::string HeldMessages::details() const {
    std::string text;
    for (const Piece& piece : pieces_)
        if (piece.stream == Stream::Error) text += piece.text;
    return text;
}

void outOfMemoryMessage(std::string_view file) {
    // The fixed text goes first and is flushed, so it comes out ahead of the detail line.
    streamMessage(text::outOfMemory);
    detailMessage(file, detail::outOfMemory());
}

}  // namespace morv
