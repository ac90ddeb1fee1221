// The "-replaceNames" command: a literal replacement in the names of every
// mesh of files and folders, made in the meshes directly (no text is read
// or written), walked, threaded and rewritten as -applyMaterials does it.
#pragma once

#include "replace/replace_options.h"
#include "replace/replace_report.h"

namespace morv {

// Runs the replacement. Call interrupt::install(Response::FinishWork)
// first: an interrupt then stops the hand-out of meshes, lets those in
// flight finish, prints the summary so far and ends the process by that
// interrupt. Meshes in which no name changed are not written; a dry run
// writes and creates nothing.
// Returns NamesChanged when at least one name changed (or, in a dry run,
// would change) and no mesh or path failed; NothingChangedOrFailed otherwise.
ReplaceResult runReplaceNames(const ReplaceOptions& options);

// The whole command: refuses archives (they are read only), then runs it.
// Returns runReplaceNames's result, or UnusableCommandLine (after a detail
// on standard error) before anything is read or written.
ReplaceResult runReplaceNamesCommand(const ReplaceOptions& options);

}  // namespace morv
