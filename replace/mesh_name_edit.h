// -replaceNames (and -checkTextures --fix-case) on one mesh: its names
// edited, merged into it by the apply's own merge and safe rewrite, so that
// the new file is byte for byte what exporting its text, editing each name
// the same way and applying the text would give.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/mesh_outcome.h"
#include "mesh/merge_listener.h"
#include "replace/name_replacement.h"
#include "safewrite/deferred_publish.h"

namespace morv {

// The lines that tell each name changed, in the mesh's order, in
// -checkMaterial's form; one line a name.
using ChangeLines = std::vector<std::string>;

// What an edit makes of a name of a mesh's field (shader, technique or
// texture): its new bytes, or the name itself where it does not change.
using NameEdit = std::function<std::string(MaterialField field, std::string_view name)>;

// Loads meshPath, makes the edit in each of its names and, when any name
// changed, merges the result into the mesh as
// applyMaterialDeferred does: the new file finished into deferred, for the
// caller to publish (Waiting). With deferred null (a dry run) the merge only
// checks: WouldChange, nothing written or created. Unchanged when no name
// changed. changes receives one line per name changed.
// Fails, leaving the mesh untouched: a mesh that does not load ("ERROR!
// Unable to update mesh file!" after the loader's messages), one that holds,
// or would hold, a name that a material text cannot carry back (a detail
// line names it: an export, edit and apply could not give it), and every
// failure of the apply's rewrite, with its messages.
// Throws nothing: no memory gives "ERROR! Out of memory!" and Failed.
MeshOutcome editNamesInMesh(const char* meshPath, const NameEdit& edit, DeferredPublish* deferred,
                            ChangeLines& changes);

// editNamesInMesh with replacement made in the names of its chosen fields.
MeshOutcome replaceNamesInMesh(const char* meshPath, const NameReplacement& replacement, DeferredPublish* deferred,
                               ChangeLines& changes);

}  // namespace morv
