// Rewriting a file in place, for a target that a rename would change more
// than its bytes: a file with other hard links, attributes that cannot be
// copied, a mount point, another user's file in a sticky folder.
//
// The new bytes are already complete (and synced) in a temporary beside the
// target. A second temporary gets a complete copy of the old bytes; only then
// are the new bytes written over the target, its length set and the target
// synced. Should that fail, the old bytes are put back from the copy. The
// target keeps its inode, and so its links, owner, mode and attributes.
//
// Why the new bytes first: writing them is the step that fails for a full
// disk or a file-size limit, and then nothing else has been done or copied;
// the rename path shares that step, so the choice of path can wait until it
// is over; and a run killed while the target is torn leaves the complete new
// file beside it, as well as the old one.
#pragma once

#include <string>

#include "platform/io_failure.h"
#include "platform/platform.h"
#include "safewrite/durability.h"

namespace morv {

enum class InPlaceResult {
    Rewritten,     // the target holds the new bytes
    Unchanged,     // it failed before the target was touched, or the old bytes are back
    OldBytesKept,  // the old bytes could not be put back: their copy is left at backupName
};

// Writes the bytes of the file freshName over the file targetName, both in
// folder, guarded by a copy of the old bytes as above; syncs the copy and
// the target when durability is Synced. Removes the copy except for
// OldBytesKept; never removes freshName. Interrupts are held back while the
// target is being written. Unless Rewritten, failure tells the first step
// that failed.
InPlaceResult rewriteInPlace(const platform::Folder& folder, const std::string& targetName,
                             const std::string& freshName, Durability durability, std::string& backupName,
                             IoFailure& failure);

}  // namespace morv
