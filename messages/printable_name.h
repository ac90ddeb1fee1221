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

// The same written to stream, with nothing allocated (for the messages that
// tell that memory ran out).
void writePrintable(std::FILE* stream, std::string_view name);

}  // namespace morv
