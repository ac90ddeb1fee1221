// An existing text compared, as it is read, with the one an export makes
// piece by piece, so that an export over an equal text writes nothing and
// neither text is held whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/files.h"

namespace morv {

class TextComparison {
public:
    // file: the text there, read from its start.
    explicit TextComparison(platform::NativeFile file);

    // The next piece of the text the export would write, with line ends
    // "\n" (written as a stream in text mode writes them).
    void take(std::string_view piece);
    // True while every piece taken matches the file's bytes so far.
    bool sameSoFar() const { return same_; }
    // After the last piece: true when the file holds exactly the bytes
    // taken, and no more; false as well when the file could not be read.
    bool same();

private:
    // The file's next bytes compared with bytes; false at the first that differs.
    bool matches(const char* bytes, std::size_t length);
    // More of the file in the buffer; false at its end or a failed read.
    bool fill();

    static constexpr std::size_t bufferSize = std::size_t{64} << 10;
    platform::NativeFile file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t at_ = 0;   // the next byte of the buffer to compare
    std::size_t end_ = 0;  // the buffer's bytes read from the file
    bool same_ = true;
    bool readFailed_ = false;
};

}  // namespace morv
