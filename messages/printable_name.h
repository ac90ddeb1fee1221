// The one escaping of names (paths, and the names inside detail texts) that
// the tool prints: a byte that could start a line or move the cursor
// (0x00-0x1F, 0x7F: line breaks, carriage return, ESC, backspace, tab)
// shows as \xNN; every other byte, UTF-8 included, as it is. A name without
// such bytes is printed unchanged.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace morv {

// name with each such byte as \xNN.
std::string printableName(std::string_view name);

// What a quoted name does with a double quote or backslash inside it.
enum class InnerQuotes {
    AsTheyAre,  // a detail text for people: a Windows path keeps its backslashes
    Escaped,    // \" and \\, so that the quotes bound the name for a reader that parses the line
};

// name in double quotes, made printable as above, so that blanks at either
// end show: the one quoting of names and values in the tool's messages.
std::string quoted(std::string_view name, InnerQuotes inner = InnerQuotes::AsTheyAre);

// The same written to stream, with nothing allocated (for the messages that
// tell that memory ran out).
void writePrintable(std::FILE* stream, std::string_view name);

}  // namespace morv
