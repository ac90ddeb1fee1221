/*
 * Opens an output path that is a stream, and closes it with one result covering all its writes.
 */
#include "safewrite/stream_target.h"

#include "platform/path_parts.h"
#include "platform/platform.h"

namespace morv {

StreamTarget openStreamTarget(const char* path, FileHandle& stream) {
    int descriptor = -1;
    // The "-" path keeps this kind, so it opens descriptor 1 below.
    platform::OutputPath kind = platform::OutputPath::OwnDescriptor;
    if (namesStandardStream(path)) {
        descriptor = 1;
    } else {
        kind = platform::classifyOutputPath(path, descriptor);
    }
    if (kind == platform::OutputPath::File) return StreamTarget::NotAStream;
    std::fflush(stdout);
    stream.reset(kind == platform::OutputPath::OwnDescriptor ? platform::openDescriptorForWriting(descriptor)
                                                             : platform::openDeviceForWriting(path));
    return stream ? StreamTarget::Opened : StreamTarget::Failed;
}

bool closeStreamTarget(FileHandle& stream) {
    std::FILE* open = stream.release();
    if (open == nullptr) return false;
    bool ok = std::ferror(open) == 0;
    // The call stands left of && so that it runs even after an earlier failure; ok never turns
    // true again.
    ok = std::fflush(open) == 0 && ok;
    ok = std::fclose(open) == 0 && ok;
    return ok;
}

}  // namespace morv
