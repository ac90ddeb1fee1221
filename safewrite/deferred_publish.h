// A rewrite held back before its last step: the new bytes are written,
// flushed and closed in a temporary beside the target, but not yet renamed
// into place. A batch gathers many, makes them durable with one sync
// (platform::syncFilesTogether) and then publishes each that was synced, so every target is
// all old or all new at every moment and no file needs a sync of its own.
// A temporary that is never published is removed with this object.
#pragma once

#include <cstdint>

#include "safewrite/replacement_file.h"

namespace morv {

struct DeferredPublish {
    ReplacementFile file;           // finished (Durability::SyncedTogether) by the rewrite
    bool waiting = false;           // true once the rewrite left a finished file here, false again when its sync failed
    std::uint32_t syncFailure = 0;  // the system's reason why its sync failed
};

}  // namespace morv
