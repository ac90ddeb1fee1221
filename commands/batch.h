// The batch commands: -getMaterials and -applyMaterials over files and
// folders, on several threads, each mesh done as the single-file command
// does it. The text of a mesh is the file beside it named after the whole
// mesh file name plus ".txt" ("crate.staticMesh" and "crate.staticMesh.txt").
#pragma once

#include "commands/batch_command_line.h"

namespace morv {

// Runs the batch. Call interrupt::install(Response::FinishWork) first: an
// interrupt then stops the hand-out of meshes, lets those in flight finish,
// prints the summary so far and ends the process by that interrupt.
// Returns 0 when every mesh found was done, 1 when any failed, a path could
// not be read, or no mesh was found.
int runBatch(const BatchOptions& options);

// The whole command: reads the command line (argv[1] is the command word)
// and runs it. Returns runBatch's status, or 2 for an unusable command line
// (after a detail on standard error).
int runBatchCommand(int argc, char** argv);

}  // namespace morv
