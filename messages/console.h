// The tool's messages: the fixed texts on standard output, in the order they
// are issued, and details for people on standard error.
//
// A thread can hold its messages back (MessageCapture) so that the messages
// of one piece of work come out together, never mixed with another thread's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morv {

// Prints text, a newline, and flushes standard output.
void streamMessage(const char* text);

// Prints a printf-style message that carries its own line end.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void formattedMessage(const char* format, ...);

// Prints the out-of-memory message, and its detail line for file.
void outOfMemoryMessage(std::string_view file);

// Prints "morvMaterials: <file>: <what>" and a newline on standard error,
// file and what made printable (messages/printable_name.h): no name in them
// can start a line or move the cursor.
void detailMessage(std::string_view file, std::string_view what);

// Prints "morvMaterials: <what>" and a newline on standard error, what made
// printable: a detail about the command line itself, which names no file.
void commandLineDetailMessage(std::string_view what);

// Messages held back, in order and byte for byte, to be printed later.
class HeldMessages {
public:
    bool empty() const { return pieces_.empty(); }

    // True when any of them goes to standard error.
    bool hasDetails() const;

    // Writes them to where they would have gone (standard output or standard
    // error, in the order issued), and flushes standard output.
    void print() const;

    // Writes only those for standard error, after flushing standard output:
    // for commands whose standard output is data, not messages.
    void printDetails() const;

    // Those for standard output, then those for standard error, each in the
    // order issued: for a caller that compares messages rather than prints
    // them (a test, where capturing the streams costs a file per capture).
    std::string output() const;
    std::string details() const;

private:
    friend class MessageCapture;
    friend struct CaptureAccess;
    enum class Stream { Output, Error };
    struct Piece {
        Stream stream;
        std::string text;
    };
    std::vector<Piece> pieces_;
};

// While one lives, every message its thread prints through the functions
// above is added to the HeldMessages given instead of being printed.
// Captures nest: the innermost one of a thread takes the messages.
class MessageCapture {
public:
    explicit MessageCapture(HeldMessages& into);
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

private:
    friend struct CaptureAccess;
    HeldMessages& into_;
    MessageCapture* outer_;
};

}  // namespace morv
