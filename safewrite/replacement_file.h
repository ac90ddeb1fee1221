// Writes a file's new contents without ever leaving it half-written. The
// bytes go to a temporary file in the target's folder. When the target is
// new, or the temporary can be made indistinguishable from it apart from its
// bytes (one link; owner, group, mode and extended attributes copied and
// checked), the temporary replaces it by rename. Otherwise (hard links,
// attributes that cannot be copied, a target that cannot be renamed over)
// the target is rewritten in place, guarded by a complete copy of its old
// bytes (see in_place_rewrite.h), and keeps its identity. Any failure leaves
// the target as it was and removes the temporaries.
//
// States, and what each member holds in each:
//
//   Idle       nothing begun, or everything of a failed step undone: stream_
//              closed, temporary_ empty, temporaryFile_ closed, no
//              interruptSlot_, replaced_ closed. lock_ may be held (lockTarget).
//              failure_ tells why the last step failed, if one did.
//   Writing    after begin: stream_ open over the temporary, whose name in
//              folder_ is temporary_ and whose own handle is temporaryFile_,
//              tracked for removal on an interrupt in interruptSlot_;
//              target_, folder_, targetName_ and targetExists_ name the file
//              replaced; lock_ held when the target exists.
//   Finished   after finish: stream_ closed, the temporary holding every byte
//              written, route_ chosen (Rename or InPlace); replaced_ may hold
//              the old target open through the rename.
//   Published  after publish: the new bytes are the target's; temporary_
//              empty, temporaryFile_ closed, no interruptSlot_; replaced_ may
//              still hold the old file until this object goes; lock_ may have
//              been let go.
//
//   Idle, Finished, Published --begin--> Writing     (Idle when begin fails)
//   Writing  --finish-->  Finished                   (Idle when finish fails)
//   Finished --publish--> Published                  (Idle when publish fails)
//   commit is finish then publish. The destructor removes a temporary left in
//   Writing or Finished. Any other call (finish outside Writing, publish
//   outside Finished, stream() outside Writing) is a fault of the caller: it
//   asserts (and, with assertions off, fails as a write that failed).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "platform/file_handle.h"
#include "platform/io_failure.h"
#include "platform/platform.h"
#include "safewrite/durability.h"
#include "safewrite/writer_lock.h"

namespace morv {

class ReplacementFile {
public:
    enum class Mode { Text, Binary };
    using Durability = morv::Durability;

    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();  // removes an uncommitted temporary; closes the file replaced

    // Takes the writers' lock on the existing file at targetPath (after
    // links), for a caller that reads the target before it writes it; begin
    // takes it otherwise. It is held until this object goes (on Windows, until
    // just before a rename over the target, which an open handle could keep
    // from replacing it). Returns true when it is held or there is nothing to
    // lock; false when another program held it for the whole wait (failure()
    // then tells so).
    bool lockTarget(const char* targetPath);

    // Prepares to replace targetPath (a symbolic link is followed, so the file
    // it points to is replaced and the link stays).
    // Returns true when stream() is ready for writing.
    // An existing target is locked first (see lockTarget).
    // Returns false when the target may not be written (probed by opening it for
    // writing without truncating it), when it is not a regular file, or when
    // no temporary can be created;
    // failure() then tells why.
    bool begin(const char* targetPath, Mode mode);

    // Writing only.
    std::FILE* stream() const;

    // Why the last begin, finish or publish returned false.
    const IoFailure& failure() const { return failure_; }

    // The path of the temporary being written; empty when nothing is begun.
    std::string temporaryPath() const { return temporary_.empty() ? std::string() : folder_.path + temporary_; }
    // The same as the folder held open and the name in it, for syncs that
    // reach the file through its folder.
    const platform::Folder& folder() const { return folder_; }
    const std::string& temporaryName() const { return temporary_; }
    // The file replaced: its name in folder(), after links.
    const std::string& targetName() const { return targetName_; }

    // After finish: true when publish renames the new file over an existing
    // target, so that the old file itself goes out of its place whole.
    bool renamesOverTarget() const { return state_ == State::Finished && targetExists_ && route_ == Route::Rename; }
    // Keeps publish from writing over the old file in place should its rename
    // be refused (it then fails, the target untouched): for a caller that
    // gave the old file another name, which a rewrite in place would change too.
    void renameOnly() { renameOnly_ = true; }

    // commit in one step: finish, then publish.
    bool commit(Durability durability);

    // Ends the writing: flush, give the temporary the target's identity
    // where it can take it, sync (when asked) and close.
    // Returns true when every byte written is in the temporary. Returns false
    // when any write before, the flush, the sync or the
    // close failed; the temporary is then removed, the target untouched, and
    // failure() tells the first step that failed.
    bool finish(Durability durability);

    // Puts the finished contents in the target's place: by rename, then a
    // sync of the folder when asked; or in place (see above), synced
    // whatever is asked, as a sync before the publish cannot reach it. Returns true when the target now holds every
    // byte written; false when nothing was finished or the rename or the rewrite failed, and then the temporaries are
    // removed, the target holds its old bytes, and failure() tells why. (Should even putting the old bytes back fail,
    // their copy is kept beside the target and named on standard error.)
    bool publish(Durability durability);

private:
    enum class State { Idle, Writing, Finished, Published };
    enum class Route { Rename, InPlace };

    void discard();
    bool fail(IoStep step, std::uint32_t systemCode = 0);
    bool publishInPlace();

    State state_ = State::Idle;
    FileHandle stream_;
    std::string target_;  // the file that is replaced, after links
    platform::Folder folder_;
    std::string targetName_;  // target_'s name in folder_
    bool targetExists_ = false;
    Route route_ = Route::Rename;
    bool renameOnly_ = false;
    // The target as it was, held open from finish until this object goes (or
    // begins anew), so that its blocks are freed then and not inside the
    // rename (see platform.h).
    platform::NativeFile replaced_;
    std::string temporary_;  // its name in folder_; empty when nothing is begun
    // The tool's own handle on the temporary (Windows; see platform::keepHandleOf),
    // through which it is renamed or removed.
    platform::NativeFile temporaryFile_;
    std::optional<int> interruptSlot_;  // the temporary, as tracked for removal on an interrupt
    IoFailure failure_;
    WriterLock lock_;  // last: let go only once the temporaries are gone
};

}  // namespace morv
