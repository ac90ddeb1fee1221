#include "io/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace morv {

void streamMessage(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void detailMessage(std::string_view file, std::string_view what) {
    std::string line = "morvMaterials: ";
    line.append(file).append(": ").append(what).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void formattedMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

}  // namespace morv
