// Line-by-line reading of a material text held in memory, and the blank and
// keyword rules the reader applies to each line.
#pragma once

#include <cstddef>

#include "io/file_buffer.h"

namespace morv {

struct LineReader {
    const FileBuffer* source = nullptr;  // not owned
    std::size_t cursor = 0;              // where the search for the next line begins

    // Steps over CR and LF bytes from cursor, then copies the line up to the
    // next CR, LF or the end of the data into buffer, followed by a NUL (the
    // copy stops early at a NUL inside the line).
    // Returns 0 when a line was copied and cursor moved to its end.
    // Returns -1 when cursor was already at the end of the data.
    // Returns -2 when the line has length bytes or more: nothing is copied
    // and cursor stays, so the caller may retry with a larger buffer.
    int readLine(char* buffer, std::size_t length);
};

// A blank is any byte 0x01-0x20 or 0x80-0xFF.
constexpr bool isBlank(unsigned char c) { return (c >= 0x01 && c <= 0x20) || c >= 0x80; }

// Returns the first byte of text that is NUL or not a blank.
const char* skipBlanks(const char* text);

// The blanks between a keyword and its name: only 0x01-0x20, so that a name
// keeps its leading non-ASCII bytes (UTF-8 or any 8-bit code page).
constexpr bool isNameBlank(unsigned char c) { return c >= 0x01 && c <= 0x20; }

// Returns the first byte of text that is NUL or not a name blank.
const char* skipNameBlanks(const char* text);

// Returns 0 when keyword is a prefix of line, comparing 'A'-'Z' without
// regard to case; otherwise the keyword's byte at which the comparison
// stopped (non-zero).
int matchKeyword(const char* keyword, const char* line);

}  // namespace morv
