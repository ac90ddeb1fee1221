// The "-checkTextures" command: is every texture that the meshes of files
// and folders name really there under the game's or the mod's folders, with
// its letter case right?
//   morvMaterials -checkTextures --root DIR [--root DIR]... [--format text|csv|jsonl|html]
//                                [--bom] [-j N] [--] <path>...
//   morvMaterials -checkTextures --fix-case [-n] [-q] [--backup DIR [--backup-append]]
//                                --root DIR... [-j N] [--] <path>...
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/command_result.h"
#include "engine/backup_plan.h"
#include "reports/texture_report.h"

namespace morv {

struct TextureCheckOptions {
    std::string commandWord;         // as typed, for details about the whole check
    std::vector<std::string> roots;  // in the order given
    TextureFormat format = TextureFormat::Text;
    bool bom = false;                     // a CSV report begins with a UTF-8 byte-order mark
    bool fixCase = false;                 // rewrite each case mismatch to the spelling on disk first
    bool dryRun = false;                  // with fixCase: tell what would be fixed, write nothing
    bool quiet = false;                   // with fixCase: tell only the meshes that failed
    std::optional<BackupRequest> backup;  // with fixCase: --backup DIR, each mesh's old bytes kept there first
    unsigned threads = 1;
    std::vector<std::string> paths;  // as typed, in order
};

// Reads the files under the roots once, on threads of their own beside the
// walk, while every mesh that paths lead to (found as the batch commands
// find them) is read on options.threads threads; each texture path of a
// mesh is looked up there (texture_index.h) on the thread that read it (a
// thread that has read its mesh before the roots are read helps read them),
// and the references that are problems are grouped, in walk order, by the
// real file they name (texture_tally.h).
// Each real file that is a problem is reported once, in the order first met
// in walk order, in options.format (texture_report.h): as text with its
// spellings, the number of its references and meshes and the first mesh,
// then the summary; as CSV or JSON lines every reference. The output is the
// same bytes at any number of threads. Nothing is written to any file.
// With options.fixCase, every reference that is a case mismatch is first
// rewritten in its mesh to the file's spelling on disk (case_fixes.h; one
// on disk in several letter cases is left alone), through -replaceNames's
// run and safe rewrite, telling each mesh fixed and the fix summary; then
// the meshes are read again for the report of what is left (a dry run
// writes nothing and reports what would be left).
// UnusableCommandLine, after its detail, when the backup folder is refused
// (before anything is written).
// Returns Clean when every path was found exactly (after the fixes), no
// mesh failed to be fixed, every mesh was read and
// standard output took the whole report; Problems otherwise (also when no
// mesh was found, and after a detail when the output failed); UnusableCommandLine,
// after a detail line and before any mesh is read, when a root is not a
// folder that can be read.
ReportResult checkTextures(const TextureCheckOptions& options);

// The whole command: refuses archives as paths to fix (--fix-case rewrites
// meshes; as roots archives are only looked into), then runs it.
// UnusableCommandLine, after a detail line, when refused; nothing is read then.
ReportResult runCheckTexturesCommand(const TextureCheckOptions& options);

}  // namespace morv
