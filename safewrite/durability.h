// How far a file that is written must get before the call reports success.
#pragma once

namespace morv {

enum class Durability {
    Synced,    // the data (and a rename) are pushed to the storage device
    Unsynced,  // left to the system (or to a caller that syncs many files at once)
};

}  // namespace morv
