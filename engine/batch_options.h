// What a batch command (the export or the apply of many meshes) is asked
// to do, as its command line (app/) or a drop gives it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/backup_plan.h"
#include "materialtext/text_rules.h"

namespace morv {

enum class BatchCommand { GetMaterials, ApplyMaterials };

struct BatchOptions {
    BatchCommand command = BatchCommand::GetMaterials;
    std::string commandWord;  // as typed, for details about the whole batch
    unsigned threads = 1;
    std::vector<std::string> paths;  // as typed, in order
    bool quiet = false;              // -q: only failed meshes and the summary
    bool force = false;              // -f, export only: texts that differ are replaced
    bool dryRun = false;             // -n, apply only: what would change, nothing written
    // --strict, apply only: a text with a suspect line, or a texture count
    // that differs from its mesh's, fails that mesh before anything is written.
    TextRules rules = TextRules::Lenient;
    // --texts DIR: the texts live under DIR, mirroring the paths below each
    // folder given, rather than beside the meshes.
    std::optional<std::string> textsFolder;
    // --backup DIR, apply only: each mesh's old bytes are kept there first.
    std::optional<BackupRequest> backup;
    // Set by a drop, not by a command line: an edited text kept says to drop
    // it, and doneElsewhere (when set) passes over each mesh found in a
    // folder for which it returns true (a mesh the drop applied a text to).
    bool drop = false;
    std::function<bool(const std::string& meshPath)> doneElsewhere = nullptr;
};

}  // namespace morv
