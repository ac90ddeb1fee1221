/*
 * Writes one terminal line over itself: a carriage return, the text, then spaces over whatever is
 * left of a longer text before it.
 */
#include "engine/progress_line.h"

#include <cstdio>

#include "platform/platform.h"

namespace morv {

ProgressLine::ProgressLine() : terminal_(platform::isTerminal(stderr)) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::draw(const std::string& text) {
    if (!terminal_) return;
    std::string line = "\r" + text;
    // With 10 characters shown and a text of 7, 3 spaces cover the rest.
    if (text.size() < width_) line.append(width_ - text.size(), ' ');
    width_ = text.size();
    platform::writeStream(stderr, line.data(), line.size());
    platform::flushStream(stderr);
}

void ProgressLine::clear() {
    if (!terminal_ || width_ == 0) return;
    std::string line = "\r";
    line.append(width_, ' ').append("\r");
    width_ = 0;
    platform::writeStream(stderr, line.data(), line.size());
    platform::flushStream(stderr);
}

}  // namespace morv
