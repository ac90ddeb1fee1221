// The tool's messages, all on standard output, in the order they are issued.
#pragma once

namespace morv {

// Prints text, a newline, and flushes standard output.
void streamMessage(const char* text);

// Prints a printf-style message that carries its own line end.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void formattedMessage(const char* format, ...);

}  // namespace morv
