// The lines of a material text read through a window of bounded size, so
// that a text of any length, and a line of any length, costs no more memory
// than the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/io_failure.h"

namespace morv {

class TextLines {
public:
    static constexpr std::size_t defaultWindow = std::size_t{256} << 10;

    // Reads length bytes of stream from where it stands. The window holds at
    // least 2 bytes (a CR and what follows it), and no more than length: a
    // small text takes no more memory than its own size.
    TextLines(std::FILE* stream, std::uint64_t length, std::size_t window = defaultWindow);

    // The next line, by the rules of LineReader::readLine: CR and LF bytes
    // stepped over, then the line up to the next CR or LF, cut short at a NUL.
    // A line that does not fit in the window comes without its leading
    // blanks and with only as much of its text as the reader's rules look
    // at: the whole of a keyword line with a name, a "Type:" line or a
    // "// FILE:" header, only the keyword of a "geom" or "lod" line, and
    // only the first word with its blanks and colon of any other line.
    // The view is valid until the next call.
    // Returns Line when a line was given (lineNumber is its number); End at
    // the end of the length; Failed when the stream failed or ended before
    // the length, with failure() telling why.
    enum class Next { Line, End, Failed };
    Next next(std::string_view& line);

    std::size_t lineNumber = 0;  // of the line last given, from 1
    const IoFailure& failure() const { return failure_; }

private:
    bool refill();
    Next longLine(std::string_view& line);
    Next fail(IoStep step, std::uint32_t code);

    std::FILE* stream_;
    std::uint64_t left_;  // bytes of the length not read yet
    std::size_t capacity_;
    std::unique_ptr<std::uint8_t[]> window_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool failed_ = false;
    IoFailure failure_;
    std::string long_;  // what a long line keeps
};

}  // namespace morv
