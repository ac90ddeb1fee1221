/*
 * Checks a file against text handed over in pieces, reading it through one 64 KiB buffer. take()
 * turns line ends into the platform's and passes the bytes to matches(), which calls fill()
 * whenever the buffer is used up. A difference clears same_ for good, so later pieces return at
 * once; same() comes last and probes for leftover bytes.
 */
#include "single/text_comparison.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace morv {

TextComparison::TextComparison(platform::NativeFile file)
    : file_(std::move(file)), buffer_(std::make_unique_for_overwrite<char[]>(bufferSize)) {}

bool TextComparison::fill() {
    const std::optional<std::size_t> got = platform::readSome(file_, buffer_.get(), bufferSize);
    // End of file also returns false, so this flag is what lets same() tell a failed read from a
    // true end.
    if (!got) readFailed_ = true;
    if (!got || *got == 0) return false;
    at_ = 0;
    end_ = *got;
    return true;
}

bool TextComparison::matches(const char* bytes, std::size_t length) {
    while (length > 0) {
        if (at_ == end_ && !fill()) return false;
        // A piece may straddle two fills: with 10 bytes left in the buffer, a 30-byte piece
        // compares 10, refills, then goes on.
        const std::size_t n = std::min(length, end_ - at_);
        if (std::memcmp(buffer_.get() + at_, bytes, n) != 0) return false;
        at_ += n;
        bytes += n;
        length -= n;
    }
    return true;
}

void TextComparison::take(std::string_view piece) {
    if (!same_) return;
    if (platform::textLineEnd == "\n") {
        same_ = matches(piece.data(), piece.size());
        return;
    }
    // Line by line, each "\n" as the stream writes it.
    while (same_ && !piece.empty()) {
        const std::size_t end = piece.find('\n');
        const std::size_t line = end == std::string_view::npos ? piece.size() : end;
        same_ = matches(piece.data(), line);
        if (same_ && end != std::string_view::npos)
            same_ = matches(platform::textLineEnd.data(), platform::textLineEnd.size());
        piece.remove_prefix(end == std::string_view::npos ? piece.size() : end + 1);
    }
}

bool TextComparison::same() {
    if (!same_) return false;
    // Nothing may follow: the file ends here.
    same_ = at_ == end_ && !fill() && !readFailed_;
    return same_;
}

}  // namespace morv
