#include "materialtext/text_lines.h"

#include <algorithm>
#include <cstring>

#include "materialtext/keywords.h"
#include "materialtext/line_reader.h"
#include "model/ascii.h"
#include "platform/platform.h"

namespace morv {
namespace {

bool isLineEnd(std::uint8_t c) { return c == '\r' || c == '\n'; }

// The first CR or LF of the bytes, or nullptr.
const std::uint8_t* findLineEnd(const std::uint8_t* bytes, std::size_t length) {
    const auto* lf = static_cast<const std::uint8_t*>(std::memchr(bytes, '\n', length));
    const std::size_t beforeLf = lf ? static_cast<std::size_t>(lf - bytes) : length;
    const auto* cr = static_cast<const std::uint8_t*>(std::memchr(bytes, '\r', beforeLf));
    return cr ? cr : lf;
}

std::string_view textOf(const std::uint8_t* start, std::size_t length) {
    const void* nul = std::memchr(start, 0, length);
    const std::size_t kept = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - start) : length;
    return std::string_view(reinterpret_cast<const char*>(start), kept);
}

// How much of a long line's text the reader's rules look at, once its first
// bytes (as many as the longest keyword has, or all it has) are known.
enum class Keep {
    Head,     // not decided yet
    All,      // a name, a type or a header path follows
    Word,     // a word that may be a misspelt keyword: its letters,
    Blanks,   //   then its blanks, then one byte more (the colon or not)
    Nothing,  // the rest is never looked at
};

bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isWordBlank(unsigned char c) { return c == ' ' || c == '\t'; }

Keep keepAfterHead(std::string_view head) {
    for (const std::string_view stop : {keyword::geom, keyword::lod})
        if (startsWithKeyword(head, stop)) return Keep::Nothing;
    for (const std::string_view named : keyword::withValue)
        if (startsWithKeyword(head, named)) return Keep::All;
    if (head.starts_with(keyword::header)) return Keep::All;
    std::size_t i = 0;
    while (i < head.size() && isLetter(static_cast<unsigned char>(head[i]))) ++i;
    if (i == head.size()) return Keep::Word;
    if (i == 0 || !isWordBlank(static_cast<unsigned char>(head[i]))) return Keep::Nothing;
    while (i < head.size() && isWordBlank(static_cast<unsigned char>(head[i]))) ++i;
    return i == head.size() ? Keep::Blanks : Keep::Nothing;
}

}  // namespace

TextLines::TextLines(std::FILE* stream, std::uint64_t length, std::size_t window)
    : stream_(stream), left_(length),
      capacity_(static_cast<std::size_t>(std::max<std::uint64_t>(std::min<std::uint64_t>(window, length), 2))),
      window_(new std::uint8_t[capacity_]) {}

TextLines::Next TextLines::fail(IoStep step, std::uint32_t code) {
    failed_ = true;
    failure_ = IoFailure{step, code};
    return Next::Failed;
}

// Moves the unread bytes to the front and reads more behind them. False
// when no byte came: the length is read, the window is full, or the stream
// failed (failed_ then set).
bool TextLines::refill() {
    if (failed_ || left_ == 0) return false;
    if (pos_ > 0) {
        std::memmove(window_.get(), window_.get() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == capacity_) return false;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_ - end_, left_));
    const std::size_t got = platform::readStream(stream_, window_.get() + end_, wanted);
    end_ += got;
    left_ -= got;
    if (got < wanted) {
        if (platform::streamFailed(stream_)) fail(IoStep::Read, platform::lastSystemError());
        else fail(IoStep::ShortRead, 0);
        return false;
    }
    return true;
}

TextLines::Next TextLines::next(std::string_view& line) {
    if (failed_) return Next::Failed;
    if (pos_ == end_ && !refill()) return failed_ ? Next::Failed : Next::End;
    std::size_t lineEnds = 0;  // a CR directly before an LF is one line end with it
    for (;;) {
        while (pos_ < end_ && isLineEnd(window_[pos_])) {
            if (window_[pos_] == '\r' && pos_ + 1 == end_) {
                if (refill()) continue;  // whether an LF follows decides
                if (failed_) return Next::Failed;
            }
            if (window_[pos_] == '\n' || pos_ + 1 == end_ || window_[pos_ + 1] != '\n') ++lineEnds;
            ++pos_;
        }
        if (pos_ < end_) break;
        if (!refill()) {
            if (failed_) return Next::Failed;
            break;  // only line ends were left: one last, empty line
        }
    }
    lineNumber = (lineNumber == 0 ? 1 : lineNumber) + lineEnds;
    std::size_t searched = pos_;  // no line end before this
    for (;;) {
        if (const std::uint8_t* found = findLineEnd(window_.get() + searched, end_ - searched)) {
            const auto at = static_cast<std::size_t>(found - window_.get());
            line = textOf(window_.get() + pos_, at - pos_);
            pos_ = at;
            return Next::Line;
        }
        if (pos_ == 0 && end_ == capacity_ && left_ != 0) return longLine(line);
        searched = end_ - pos_;
        if (!refill()) {
            if (failed_) return Next::Failed;
            line = textOf(window_.get() + pos_, end_ - pos_);
            pos_ = end_;
            return Next::Line;
        }
    }
}

// A line longer than the window goes through it in passes, keeping only
// what the reader's rules look at (see next).
TextLines::Next TextLines::longLine(std::string_view& line) {
    long_.clear();
    bool leading = true;  // still in the leading blanks
    bool ended = false;   // the text ended at a NUL; only the line end is looked for
    Keep keep = Keep::Head;
    for (;;) {
        while (pos_ < end_) {
            const std::uint8_t c = window_[pos_];
            if (isLineEnd(c)) {
                line = long_;
                return Next::Line;
            }
            if (ended || keep == Keep::Nothing) {
                const std::uint8_t* found = findLineEnd(window_.get() + pos_, end_ - pos_);
                pos_ = found ? static_cast<std::size_t>(found - window_.get()) : end_;
                continue;
            }
            if (c == 0) {
                ended = true;
                continue;
            }
            if (leading && isBlank(c)) {
                ++pos_;
                continue;
            }
            leading = false;
            if (keep == Keep::All) {
                const std::uint8_t* found = findLineEnd(window_.get() + pos_, end_ - pos_);
                const std::size_t upTo = found ? static_cast<std::size_t>(found - window_.get()) : end_;
                const std::string_view text = textOf(window_.get() + pos_, upTo - pos_);
                long_.append(text);
                pos_ += text.size();
                continue;
            }
            long_.push_back(static_cast<char>(c));
            ++pos_;
            if (keep == Keep::Head) {
                if (long_.size() == keyword::longest) keep = keepAfterHead(long_);
            } else if (keep == Keep::Word) {
                if (!isLetter(c)) keep = isWordBlank(c) ? Keep::Blanks : Keep::Nothing;
            } else if (keep == Keep::Blanks) {
                if (!isWordBlank(c)) keep = Keep::Nothing;
            }
        }
        if (!refill()) {
            if (failed_) return Next::Failed;
            line = long_;
            return Next::Line;
        }
    }
}

}  // namespace morv
