// The "-restoreMeshes" command: puts back the meshes a --backup DIR kept,
//   morvMaterials -restoreMeshes [-j N] [-q] [-n] [-f] [--backup DIR2 [--backup-append]] [--] DIR
// every mesh of DIR's manifest in its order, through the same safe replace
// as an apply (the writers' lock, identity, durability, interrupts). A mesh
// that no longer holds the bytes that run wrote was changed since: it is
// kept as it is unless -f (--force); one that holds the kept bytes already
// is unchanged.
#pragma once

#include <optional>
#include <string>

#include "common/command_result.h"
#include "engine/backup_plan.h"

namespace morv {

struct RestoreOptions {
    std::string commandWord;  // as typed
    std::string folder;       // DIR
    unsigned threads = 1;
    bool quiet = false;
    bool dryRun = false;
    bool force = false;
    std::optional<BackupRequest> backup;  // the bytes replaced kept in turn
};

// Runs it. Call interrupt::install(Response::FinishWork) first. Each mesh is
// told "[done]" (restored, once durable), "[unchanged]", "[kept]" (with the
// detail: changed since), "[would change]" (a dry run) or "[failed]", then
// the summary. Done when every mesh of the manifest was restored or
// unchanged; Failed when one was kept or failed, or DIR's manifest could not
// be read; UnusableCommandLine when --backup was refused (nothing written).
BatchResult runRestoreMeshes(const RestoreOptions& options);

// The whole command: refuses an archive as DIR (UnusableCommandLine, after
// its detail), then runs it.
BatchResult runRestoreMeshesCommand(const RestoreOptions& options);

}  // namespace morv
