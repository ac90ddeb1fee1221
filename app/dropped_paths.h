// Files and folders dropped on the tool (in Explorer, or named alone on a
// command line): each text beside its mesh is applied, each other mesh gets
// its text, each folder gets the texts of its meshes, as the batch commands
// do; anything else is passed over.
#pragma once

#include <span>

#include "common/command_result.h"

namespace morv {

// True when there is at least one argument, none begins with "-", and every
// one names an existing file or folder.
bool areDroppedPaths(std::span<char* const> arguments);

// Runs the dropped paths. Each is taken by its name: a mesh (a handled
// kind's suffix, any letter case), a mesh's text ("crate.staticMesh.txt"
// with "crate.staticMesh" beside it), or a folder; anything else (a stray
// text, a texture, a text whose mesh is not beside it, a CollisionMesh) is
// "[passed over]", with its reason on standard error, and never read as a
// mesh. Every text is applied to its mesh first, as -applyMaterials applies
// it, and that mesh is not exported again (neither named nor found in a
// folder dropped with it); then the other meshes and the folders are
// exported as -getMaterials does it, an edited text kept with the detail
// "its text was edited: drop the text to apply it". One summary ends the
// drop: "Drop summary: texts applied A, texts written W, unchanged U, kept
// K, passed over P, failed F". Call interrupt::install(Response::FinishWork)
// first, as for runBatch. Returns Done unless a mesh failed or a path could
// not be read (Failed).
BatchResult runDroppedPaths(std::span<char* const> paths);

}  // namespace morv
