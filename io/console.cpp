/*
 * Writes the tool's messages through C stdio: fixed and formatted ones to standard output, detail
 * lines to standard error. Running out of memory is reported on both, standard output first.
 */
#include "io/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "io/detail_texts.h"
#include "io/message_texts.h"

namespace morv {

void streamMessage(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void detailMessage(std::string_view file, std::string_view what) {
    // Written in pieces, with nothing allocated: this also reports that memory ran out.
    constexpr std::string_view tool = "morvMaterials: ";
    std::fwrite(tool.data(), 1, tool.size(), stderr);
    // A string_view need not end in a zero byte, so each piece is written by its length.
    std::fwrite(file.data(), 1, file.size(), stderr);
    std::fwrite(": ", 1, 2, stderr);
    std::fwrite(what.data(), 1, what.size(), stderr);
    std::fputc('\n', stderr);
}

void formattedMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Nothing is flushed here, so this text may stay buffered until a later flush, such as the one
    // in streamMessage.
    std::vprintf(format, args);
    va_end(args);
}

void outOfMemoryMessage(std::string_view file) {
    streamMessage(text::outOfMemory);
    detailMessage(file, detail::outOfMemory());
}

}  // namespace morv
