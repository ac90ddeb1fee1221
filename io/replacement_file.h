// Writes a file's new contents without ever leaving it half-written: the
// bytes go to a temporary file in the target's directory, which replaces the
// target by rename only after every write, the flush, the optional sync and
// the close have succeeded. Any failure leaves the target as it was and
// removes the temporary.
#pragma once

#include <cstdio>
#include <string>

#include "io/file_handle.h"

namespace morv {

class ReplacementFile {
public:
    enum class Mode { Text, Binary };

    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();  // removes an uncommitted temporary

    // Prepares to replace targetPath (a symbolic link is followed, so the file
    // it points to is replaced and the link stays).
    // Returns 0 when stream() is ready for writing.
    // Returns -1 when the target may not be written (probed by opening it for
    // writing without truncating it), when it is not a regular file and
    // special targets are refused, or when no temporary can be created.
    // With allowSpecialTarget, an existing non-regular target such as a
    // device or pipe is written directly instead, since it cannot be renamed
    // over.
    int begin(const char* targetPath, Mode mode, bool allowSpecialTarget);

    std::FILE* stream() const { return stream_.get(); }

    // Finishes the file: flush, sync (when asked), close, rename over the
    // target, and sync of the directory.
    // Returns 0 when the target now holds every byte written.
    // Returns -1 when any write before, the flush, the sync, the close or the
    // rename failed; the temporary is removed and the target is untouched.
    int commit(bool syncToDisk);

private:
    void discard();

    FileHandle stream_;
    std::string target_;
    std::string temporary_;  // empty when writing a special target directly
    int interruptSlot_ = -1;  // the temporary, as tracked for removal on an interrupt
};

}  // namespace morv
