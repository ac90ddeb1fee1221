// How far a file that is written must get before the call reports success.
#pragma once

namespace morv {

enum class Durability {
    Synced,    // the data (and a rename) are pushed to the storage device
    Unsynced,  // left to the system
    // Made durable by the caller together with other files, before it is
    // published and after (a batch: platform::syncFilesTogether). Nothing is
    // started on its way to the disk here: the one sync of them all writes
    // them out together.
    SyncedTogether,
};

}  // namespace morv
