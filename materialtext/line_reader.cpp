#include "materialtext/line_reader.h"

#include <algorithm>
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
    // The line ends at the first CR or LF. Only the first length bytes need
    // searching: a line that runs past them is too long either way.
    const std::size_t window = std::min(size - start, length);
    const auto* lf = static_cast<const std::uint8_t*>(std::memchr(data + start, '\n', window));
    const std::size_t beforeLf = lf ? static_cast<std::size_t>(lf - (data + start)) : window;
    const auto* cr = static_cast<const std::uint8_t*>(std::memchr(data + start, '\r', beforeLf));
    const std::size_t lineLength = cr ? static_cast<std::size_t>(cr - (data + start)) : beforeLf;
    if (lineLength >= length) return -2;
    const std::size_t end = start + lineLength;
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

const char* skipNameBlanks(const char* text) {
    while (isNameBlank(static_cast<unsigned char>(*text))) ++text;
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
