// The "-checkTextures" command: is every texture that the meshes of files
// and folders name really there under the game's or the mod's folders, with
// its letter case right?
//   morvMaterials -checkTextures --root DIR [--root DIR]... [--format text|csv|jsonl]
//                                [--bom] [-j N] [--] <path>...
#pragma once

#include <string>
#include <vector>

#include "commands/command_result.h"
#include "commands/texture_report.h"

namespace morv {

struct TextureCheckOptions {
    std::string commandWord = "-checkTextures";  // as typed, for details about the whole check
    std::vector<std::string> roots;              // in the order given
    TextureFormat format = TextureFormat::Text;
    bool bom = false;  // a CSV report begins with a UTF-8 byte-order mark
    unsigned threads = 1;
    std::vector<std::string> paths;  // as typed, in order
};

// Reads the files under the roots once, then every texture path of every
// mesh that paths lead to (found as the batch commands find them, read on
// options.threads threads) is looked up there (texture_index.h), and the
// references are grouped by the real file they name (texture_tally.h).
// Each real file that is a problem is reported once, in the order first met
// in walk order, in options.format (texture_report.h): as text with its
// spellings, the number of its references and meshes and the first mesh,
// then the summary; as CSV or JSON lines every reference. The output is the
// same bytes at any number of threads. Nothing is written to any file.
// Returns Clean when every path was found exactly, every mesh was read and
// standard output took the whole report; Problems otherwise (also when no
// mesh was found, and after a detail when the output failed); UnusableCommandLine,
// after a detail line and before any mesh is read, when a root is not a
// folder that can be read.
ReportResult checkTextures(const TextureCheckOptions& options);

// The whole command: reads the command line strictly (argv[1] is the command
// word) and runs it. UnusableCommandLine, after a detail line, when it cannot
// be used (also without --root); nothing is read then.
ReportResult runCheckTexturesCommand(int argc, char** argv);

}  // namespace morv
