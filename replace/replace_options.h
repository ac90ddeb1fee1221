// What -replaceNames is asked to do, as its command line (app/) gives it,
// or a command that makes its edits through its run (-checkTextures --fix-case).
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

}  // namespace morv
