// Writes a file's new contents without ever leaving it half-written: the
// bytes go to a temporary file in the target's directory, which replaces the
// target by rename only after every write, the flush, the optional sync and
// the close have succeeded. Any failure leaves the target as it was and
// removes the temporary.
#pragma once

#include <cstdio>
#include <string>

#include "io/file_handle.h"
#include "io/io_failure.h"

namespace morv {

class ReplacementFile {
public:
    enum class Mode { Text, Binary };
    // What to do with an existing target that is not a regular file.
    enum class SpecialTarget {
        Refuse,         // begin fails
        WriteDirectly,  // a device or pipe cannot be renamed over: it is written as it is
    };
    enum class Durability {
        Synced,    // the data and the rename are pushed to the storage device
        Unsynced,  // left to the system (or to a caller that syncs many files at once)
    };

    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();  // removes an uncommitted temporary

    // Prepares to replace targetPath (a symbolic link is followed, so the file
    // it points to is replaced and the link stays).
    // Returns 0 when stream() is ready for writing.
    // Returns -1 when the target may not be written (probed by opening it for
    // writing without truncating it), when it is not a regular file and
    // special targets are refused, or when no temporary can be created;
    // failure() then tells why.
    int begin(const char* targetPath, Mode mode, SpecialTarget special);

    std::FILE* stream() const { return stream_.get(); }

    // Why the last begin, finish or publish returned -1.
    const IoFailure& failure() const { return failure_; }

    // The temporary being written; empty when a special target is written
    // directly or nothing is begun.
    const std::string& temporaryPath() const { return temporary_; }

    // commit in one step: finish, then publish.
    int commit(Durability durability);

    // Ends the writing: flush, sync (when asked) and close.
    // Returns 0 when every byte written is in the temporary (or the special
    // target). Returns -1 when any write before, the flush, the sync or the
    // close failed; the temporary is then removed, the target untouched, and
    // failure() tells the first step that failed.
    int finish(Durability durability);

    // Puts the finished temporary in the target's place (rename), then syncs
    // the folder when asked. Returns 0 when the target now holds every byte
    // written; -1 when nothing was finished or the rename failed, and then the
    // temporary is removed, the target untouched, and failure() tells why.
    int publish(Durability durability);

private:
    void discard();
    int fail(IoStep step, std::uint32_t systemCode = 0);

    FileHandle stream_;
    bool finished_ = false;  // finish succeeded; publish may follow
    std::string target_;
    std::string temporary_;  // empty when writing a special target directly
    int interruptSlot_ = -1;  // the temporary, as tracked for removal on an interrupt
    IoFailure failure_;
};

}  // namespace morv
