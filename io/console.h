// The tool's messages: the fixed texts on standard output, in the order they
// are issued, and details for people on standard error.
#pragma once

#include <string_view>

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

// Prints "morvMaterials: <file>: <what>" and a newline on standard error.
void detailMessage(std::string_view file, std::string_view what);

}  // namespace morv
