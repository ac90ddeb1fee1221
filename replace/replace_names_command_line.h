// The command line of -replaceNames:
//   morvMaterials -replaceNames [options] FROM TO <path>...
//   morvMaterials -replaceNames [options] --rules FILE <path>...
// options: -j N (--jobs), -q (--quiet), -n (--dry-run), --whole,
// --ignore-case, --path (FROM a path prefix), --in FIELDS (texture, shader,
// technique; comma-separated), --rules FILE (may be given more than once:
// the files' rules in order), --backup DIR and --backup-append (see
// batch_command_line.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/backup_plan.h"
#include "replace/mesh_name_edit.h"
#include "replace/name_replacement.h"
#include "replace/replace_report.h"

namespace morv {

struct ReplaceOptions {
    std::string commandWord;  // as typed, for details about the whole run
    NameReplacement replacement;
    unsigned threads = 1;
    bool dryRun = false;                  // tell what would change, write nothing
    bool quiet = false;                   // only failed meshes and the summary
    std::vector<std::string> paths;       // as typed, in order
    std::optional<BackupRequest> backup;  // --backup DIR: each mesh's old bytes are kept there first
    // For a command that makes its edits through this run (-checkTextures
    // --fix-case): the edit made in place of replacement's, when set, and
    // the words of its lines.
    NameEdit edit;
    ReplaceWording wording;
};

// True when word names -replaceNames (letter case ignored).
bool isReplaceNamesCommand(const char* word);

enum class ReplaceCommandLine { Usable, Unusable };

// Reads argv[2] on, strictly (see command_line_options.h), and the rules
// files it names. Without -j the threads are the machine's cores.
// Returns Usable when options is filled; Unusable after a detail line on
// standard error saying what and where: an unknown option, a bad value, an
// unusable rule (empty FROM, a NUL, CR or LF byte, with --path a FROM of
// separators only), a rules file that cannot
// be read or holds a malformed line, no path.
ReplaceCommandLine parseReplaceCommandLine(int argc, char** argv, ReplaceOptions& options);

}  // namespace morv
