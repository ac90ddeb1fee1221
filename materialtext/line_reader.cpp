/*
 * Splits a text held in memory into lines by moving a cursor over it. Line ends are stepped over
 * at the start of a call, so between calls the cursor rests on the end of the line last given.
 */
#include "materialtext/line_reader.h"

#include <cstring>

#include "model/ascii.h"

namespace morv {
namespace {

bool isLineEnd(std::uint8_t c) { return c == '\r' || c == '\n'; }

}  // namespace

bool LineReader::readLine(std::string_view& line) {
    const std::size_t size = source->size;
    if (cursor >= size) return false;
    const std::uint8_t* data = source->data.get();
    std::size_t start = cursor;
    std::size_t lineEnds = 0;  // a CR directly before an LF is one line end with it
    for (; start < size && isLineEnd(data[start]); ++start)
        if (data[start] == '\n' || start + 1 == size || data[start + 1] != '\n') ++lineEnds;
    const std::size_t rest = size - start;
    const auto* lf = static_cast<const std::uint8_t*>(std::memchr(data + start, '\n', rest));
    const std::size_t beforeLf = lf ? static_cast<std::size_t>(lf - (data + start)) : rest;
    const auto* cr = static_cast<const std::uint8_t*>(std::memchr(data + start, '\r', beforeLf));
    const std::size_t lineLength = cr ? static_cast<std::size_t>(cr - (data + start)) : beforeLf;
    const void* nul = std::memchr(data + start, 0, lineLength);
    const std::size_t kept =
        nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (data + start)) : lineLength;
    line = std::string_view(reinterpret_cast<const char*>(data + start), kept);
    // Moves by lineLength, not kept, so that the bytes behind a NUL do not come back as a line of
    // their own.
    cursor = start + lineLength;
    lineNumber = (lineNumber == 0 ? 1 : lineNumber) + lineEnds;
    return true;
}

bool startsWithKeyword(std::string_view line, std::string_view keyword) {
    return line.size() >= keyword.size() && equalsIgnoringAsciiCase(line.substr(0, keyword.size()), keyword);
}

}  // namespace morv
