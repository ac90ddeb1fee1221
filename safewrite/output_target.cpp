/*
 * Tries the path as a stream first and begins a replacement only when it is not one; kind_ then
 * steers stream() and commit to the same choice.
 */
#include "safewrite/output_target.h"

#include <cassert>

#include "platform/platform.h"
#include "safewrite/stream_target.h"

namespace morv {

bool OutputTarget::open(const char* path) {
    assert(kind_ == Kind::None && "an output target is opened once");
    failure_ = {};
    switch (openStreamTarget(path, stream_)) {
    case StreamTarget::Opened: kind_ = Kind::Stream; return true;
    case StreamTarget::Failed: failure_ = {IoStep::Open, platform::lastSystemError()}; return false;
    case StreamTarget::NotAStream: break;
    }
    if (!replacement_.begin(path, ReplacementFile::Mode::Text)) {
        failure_ = replacement_.failure();
        return false;
    }
    kind_ = Kind::Replacement;
    return true;
}

std::FILE* OutputTarget::stream() const {
    assert(kind_ != Kind::None && "stream() before open");
    return kind_ == Kind::Stream ? stream_.get() : replacement_.stream();
}

bool OutputTarget::commit(Durability durability) {
    assert(kind_ != Kind::None && "commit before open");
    const Kind kind = kind_;
    // Cleared before either delivery, so even a failed commit ends this use: another commit or
    // stream() call then asserts.
    kind_ = Kind::None;
    // Durability plays no part for a stream, and a failed close is reported as step Write.
    if (kind == Kind::Stream) {
        if (closeStreamTarget(stream_)) return true;
        failure_ = {IoStep::Write, platform::lastSystemError()};
        return false;
    }
    if (replacement_.commit(durability)) return true;
    // Keeps the replacement's own step, such as Sync or Replace.
    failure_ = replacement_.failure();
    return false;
}

}  // namespace morv
