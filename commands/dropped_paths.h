// Files and folders dropped on the tool (in Explorer, or named alone on a
// command line): each mesh gets its text, each text beside its mesh is
// applied, each folder gets the texts of its meshes, as the batch commands do.
#pragma once

#include <span>

#include "commands/command_result.h"

namespace morv {

// True when there is at least one argument, none begins with "-", and every
// one names an existing file or folder.
bool areDroppedPaths(std::span<char* const> arguments);

// Runs the dropped paths: first every text named after a mesh beside it
// ("crate.staticMesh.txt" beside "crate.staticMesh") is applied to that mesh
// as -applyMaterials applies it, then every other file is exported as a mesh
// and every folder walked as -getMaterials does it (an edited text kept).
// Call interrupt::install(Response::FinishWork) first, as for runBatch.
// Returns Done when every batch was done, Failed otherwise.
BatchResult runDroppedPaths(std::span<char* const> paths);

}  // namespace morv
