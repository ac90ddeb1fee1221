// --backup DIR: the checks made before a rewriting command writes anything,
// over every mesh the run would rewrite: DIR must be usable, no two meshes
// may be kept at one path in it, and none where an earlier run kept one
// (unless --backup-append, which keeps the earlier copy and its line).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mesh_walk.h"

namespace morv {

struct BackupRequest {
    std::string folder;   // DIR as given
    bool append = false;  // --backup-append
};

// What the checks found: the paths below DIR that hold an earlier run's
// backup (with --backup-append), not to be kept again.
struct BackupPlan {
    std::set<std::string> keptEarlier;
    bool keptBefore(const std::string& below) const;
};

// The key under which two paths in DIR are the same: the path itself, on
// Windows without regard to ASCII letter case.
std::string backupKey(std::string_view below);

// A mesh of the run and the path below DIR at which it would be kept.
struct MeshToKeep {
    std::string mesh;
    std::string below;
};

// Checks meshes against request. Returns true with plan filled; false after
// a detail line on standard error after commandWord saying what and where,
// nothing having been written.
bool planBackupOf(const BackupRequest& request, const std::vector<MeshToKeep>& meshes, std::string_view commandWord,
                  BackupPlan& plan);

// planBackupOf for the meshes found by walking paths as the run will
// (passOver as it passes meshes over), each kept at its path below the
// folder it was found in; also refused: a DIR inside a folder walked.
bool planBackup(const BackupRequest& request, const std::vector<std::string>& paths,
                const std::function<bool(const FoundMesh&)>& passOver, std::string_view commandWord, BackupPlan& plan);

}  // namespace morv
