/*
 * Tells an output path that is a stream from one that names a file, and hands back a handle open
 * for writing only for the stream. The caller writes through that handle and then closes it, which
 * folds every earlier write error into one result.
 */
#include "safewrite/stream_target.h"

#include "platform/path_parts.h"
#include "platform/platform.h"

namespace morv {

StreamTarget openStreamTarget(const char* path, FileHandle& stream) {
    int descriptor = -1;
    platform::OutputPath kind = platform::OutputPath::OwnDescriptor;
    if (namesStandardStream(path)) {
        // Skips the classification: kind keeps its initial OwnDescriptor, so descriptor 1 is
        // opened below.
        descriptor = 1;
    } else {
        kind = platform::classifyOutputPath(path, descriptor);
    }
    if (kind == platform::OutputPath::File) return StreamTarget::NotAStream;
    platform::flushStream(stdout);
    stream.reset(kind == platform::OutputPath::OwnDescriptor ? platform::openDescriptorForWriting(descriptor)
                                                             : platform::openDeviceForWriting(path));
    return stream ? StreamTarget::Opened : StreamTarget::Failed;
}

bool closeStreamTarget(FileHandle& stream) {
    std::FILE* open = stream.release();
    if (open == nullptr) return false;
    bool ok = !platform::streamFailed(open);
    // The call stands left of && so that it runs even when ok is already false.
    ok = platform::flushStream(open) && ok;
    ok = platform::closeStream(open) && ok;
    return ok;
}

}  // namespace morv
