#include "io/console.h"

#include <cstdarg>
#include <cstdio>

namespace morv {

void streamMessage(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void formattedMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

}  // namespace morv
