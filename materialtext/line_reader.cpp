#include "materialtext/line_reader.h"

#include <cstring>

#include "model/ascii.h"

namespace morv {
namespace {

bool isLineEnd(std::uint8_t c) { return c == '\r' || c == '\n'; }

}  // namespace

int LineReader::readLine(char* buffer, std::size_t length) {
    const std::size_t size = source->size;
    if (cursor >= size) return -1;
    const std::uint8_t* data = source->data.get();
    std::size_t start = cursor;
    while (start < size && isLineEnd(data[start])) ++start;
    std::size_t end = start;
    while (end < size && !isLineEnd(data[end])) ++end;
    const std::size_t lineLength = end - start;
    if (lineLength >= length) return -2;
    const void* nul = std::memchr(data + start, 0, lineLength);
    const std::size_t kept =
        nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (data + start)) : lineLength;
    std::memcpy(buffer, data + start, kept);
    buffer[kept] = '\0';
    cursor = end;
    return 0;
}

const char* skipBlanks(const char* text) {
    while (isBlank(static_cast<unsigned char>(*text))) ++text;
    return text;
}

int matchKeyword(const char* keyword, const char* line) {
    for (; *keyword != '\0'; ++keyword, ++line) {
        const unsigned char k = asciiLower(static_cast<unsigned char>(*keyword));
        const unsigned char c = asciiLower(static_cast<unsigned char>(*line));
        if (k != c) return *keyword;
    }
    return 0;
}

}  // namespace morv
