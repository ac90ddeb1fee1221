// A line of progress on standard error, redrawn in place. It is drawn only
// when standard error is a terminal: a log or a pipe gets none of it.
#pragma once

#include <cstddef>
#include <string>

namespace morv {

class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();  // clears the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Replaces the line with text. Callers serialise draw and clear with any
    // other output to the terminal.
    void draw(const std::string& text);

    // Removes the line, so that other output starts at the line's beginning.
    void clear();

private:
    bool terminal_;
    std::size_t width_ = 0;  // characters of the line now shown
};

}  // namespace morv
