// The "-checkTextures" command: is every texture that the meshes of files
// and folders name really there under the game's or the mod's folders, with
// its letter case right?
//   morvMaterials -checkTextures --root DIR [--root DIR]... [-j N] [--] <path>...
#pragma once

#include <string>
#include <vector>

#include "commands/command_result.h"

namespace morv {

struct TextureCheckOptions {
    std::string commandWord = "-checkTextures";  // as typed, for details about the whole check
    std::vector<std::string> roots;              // in the order given
    unsigned threads = 1;
    std::vector<std::string> paths;  // as typed, in order
};

// Reads the files under the roots once, then every texture path of every
// mesh that paths lead to (found as the batch commands find them, read on
// options.threads threads) is looked up there (texture_index.h). Each
// problem is printed once, in the order first met in walk order, with the
// number of references and the first mesh naming it; then the summary.
// Nothing is written to any file.
// Returns Clean when every path was found exactly and every mesh was read;
// Problems otherwise (also when no mesh was found); UnusableCommandLine,
// after a detail line and before any mesh is read, when a root is not a
// folder that can be read.
ReportResult checkTextures(const TextureCheckOptions& options);

// The whole command: reads the command line strictly (argv[1] is the command
// word) and runs it. UnusableCommandLine, after a detail line, when it cannot
// be used (also without --root); nothing is read then.
ReportResult runCheckTexturesCommand(int argc, char** argv);

}  // namespace morv
