// The steps that end a mesh's rewrite into its replacement file, each with
// the messages of its failure, as every form of the apply takes them.
#pragma once

#include "mesh/mesh_file.h"
#include "platform/io_failure.h"
#include "safewrite/deferred_publish.h"
#include "safewrite/replacement_file.h"

namespace morv {

// Prints "ERROR! Could not create file" for meshPath's new file and the
// detail of why. Returns Failed.
MergeResult createFailed(const char* meshPath, const IoFailure& why);

// Prints "ERROR! Unable to write data to file" and the detail of why.
// Returns Failed.
MergeResult writeFailed(const char* meshPath, const IoFailure& why);

// Puts the written new file in meshPath's place, synced to disk first.
// Done, or what writeFailed gives.
MergeResult commitSynced(const char* meshPath, ReplacementFile& replacement);

// Finishes the written new file, unsynced, to wait in deferred for its
// publication: Done with deferred.waiting true, or what writeFailed gives.
MergeResult finishDeferredFile(const char* meshPath, DeferredPublish& deferred);

}  // namespace morv
