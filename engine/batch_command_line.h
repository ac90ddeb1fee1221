// The command line of the batch commands:
//   morvMaterials -getMaterials [-j N] [-q] [-f] [--texts DIR] [--] <path>...
//   morvMaterials -applyMaterials [-j N] [-q] [-n] [--strict] [--texts DIR] [--backup DIR [--backup-append]]
//                 [--] <path>...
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

// The batch command that word names (letter case ignored), if any.
std::optional<BatchCommand> batchCommandNamed(const char* word);

// Reads argv[2] on, strictly (see command_line_options.h): the option
// "-j N" (also -jN, -J N, --jobs N, --jobs=N), -q (--quiet), --texts DIR,
// and -f (--force) for -getMaterials or -n (--dry-run), --strict, --backup
// DIR and --backup-append (only with --backup) for -applyMaterials,
// anywhere before "--", and one or more paths. Without -j the threads are the
// machine's cores.
// Returns true when options is filled; false when the line is unusable,
// after a detail on standard error saying why.
bool parseBatchCommandLine(int argc, char** argv, BatchOptions& options);

}  // namespace morv
