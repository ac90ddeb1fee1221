// The rewrite of a mesh file with a text merged in: the writers' lock, the
// load, the one merge (MeshFile::check, MeshFile::writeMerged) into a
// replacement file, and its publication, each step with the fixed messages
// of its failure on standard output and the system's reason on standard
// error. The counts that differ are printed as the merge tells them, then
// handed to the caller's listener.
#pragma once

#include <functional>

#include "mesh/material_feed.h"
#include "mesh/merge_listener.h"
#include "mesh/mesh_file.h"
#include "model/material_views.h"
#include "safewrite/deferred_publish.h"

namespace morv {

// Loads meshPath and replaces it with the text of feed merged in (written to
// a temporary in the same directory, synced, and renamed over the mesh file
// or rewritten in place, see ReplacementFile). The temporary is begun before
// the walk; a difference found on the way removes it again.
// Done when the file was replaced.
// Failed when load failed, when the file may not be written or no temporary
// can be created ("ERROR! Could not create file!: ..."; the text's
// differences are still told first), when the feed failed, or when a copy, a
// write, the flush, the sync, the close or the rename failed ("ERROR! Unable
// to write data to file"); the mesh file then keeps every byte.
// StructureDiffers after the message of the count that differs (and the
// texture warnings of the materials merged before it).
// Throws std::bad_alloc when no memory is to be had; the mesh file then keeps
// every byte and no temporary is left.
MergeResult rewriteMesh(const char* meshPath, const MaterialFeed& feed, const MergeListener& listener);

// rewriteMesh in two steps, for batches: the same checks, messages and bytes,
// but the text is checked whole first, and a text that changes nothing gives
// Unchanged with nothing written or created; otherwise the new file is only
// finished, unsynced, into deferred (deferred.waiting is then true), merged
// in a second pass over a feed that restarts, and the mesh file is not
// touched yet. Failed and StructureDiffers as above.
MergeResult rewriteMeshDeferred(const char* meshPath, const MaterialFeed& feed, const MergeListener& listener,
                                DeferredPublish& deferred);

// A text made from the mesh itself once it is loaded (a change of the mesh's
// own names): given the loaded mesh, which it may walk, the views to merge
// into it, valid until the call that took it returns; nullptr when nothing
// is to be written (the maker knows why).
using TextOfMesh = std::function<const MaterialViews*(const MeshFile& mesh)>;
// The deferred rewrite for such a text: the writers' lock is taken, the mesh
// loaded, makeText called, and the views it gives merged as a text's.
// Results as rewriteMeshDeferred, and Unchanged when makeText gave nullptr.
MergeResult rewriteMeshDeferred(const char* meshPath, const TextOfMesh& makeText, const MergeListener& listener,
                                DeferredPublish& deferred);
// The check alone for such a text (nothing locked, written or created):
// Done, Unchanged (also when makeText gave nullptr), Failed or
// StructureDiffers, as MeshFile::check.
MergeResult checkMesh(const char* meshPath, const TextOfMesh& makeText, const MergeListener& listener);

// Loads meshPath and checks feed against it, with the messages of
// rewriteMesh up to its write; results as MeshFile::check, and Failed when
// the load failed. Nothing is written or created.
MergeResult checkMesh(const char* meshPath, const MaterialFeed& feed, const MergeListener& listener);

// The second step: puts a waiting file in its mesh's place. The caller has
// made it durable first (platform::syncFilesTogether).
// Returns true when the mesh file was replaced; false when nothing was
// waiting or the rename failed, after "ERROR! Unable to write data to file";
// the mesh file then keeps every byte and the temporary is removed.
bool publishRewrittenMesh(const char* meshPath, DeferredPublish& deferred);

}  // namespace morv
