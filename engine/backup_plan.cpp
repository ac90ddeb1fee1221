#include "engine/backup_plan.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "common/command_details.h"
#include "messages/console.h"
#include "model/ascii.h"
#include "platform/utf8_path.h"
#include "safewrite/backup_folder.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

bool refuse(std::string_view commandWord, const std::string& what) {
    detailMessage(commandWord, what);
    return false;
}

// A backup folder inside a folder the run walks would be walked too, its
// copies rewritten and kept again.
bool insideAWalkedFolder(const std::string& dir, const std::vector<std::string>& paths, std::string& walked) {
    std::error_code error;
    const fs::path backup = fs::weakly_canonical(fs::absolute(pathFromBytes(dir), error), error);
    if (error) return false;
    for (const std::string& path : paths) {
        const fs::path given = pathFromBytes(path);
        if (!fs::is_directory(given, error)) continue;
        const fs::path folder = fs::canonical(given, error);
        if (error) continue;
        const fs::path relative = backup.lexically_relative(folder);
        if (!relative.empty() && *relative.begin() != "..") {
            walked = path;
            return true;
        }
    }
    return false;
}

std::string inFolder(const std::string& dir, const std::string& below) {
    std::string path = dir;
    if (!path.empty() && !platform::isPathSeparator(path.back()))
        path += static_cast<char>(fs::path::preferred_separator);
    return path + below;
}

}  // namespace

bool BackupPlan::keptBefore(const std::string& below) const { return keptEarlier.count(backupKey(below)) != 0; }

std::string backupKey(std::string_view below) {
#if defined(_WIN32)
    std::string key(below);
    for (char& c : key) c = static_cast<char>(asciiLower(static_cast<unsigned char>(c)));
    return key;
#else
    return std::string(below);
#endif
}

namespace {

// Goes over every mesh of the run, calling each for it, as often as asked.
using MeshesToKeep = std::function<void(const std::function<void(const MeshToKeep&)>& each)>;

// The checks over meshes, gone over once, and once more only when two of
// their paths in DIR hash alike: a first pass keeps a hash of each path's
// key (8 bytes a mesh), what the manifest already holds and the refusal of
// the mesh whose key sorts first; a second pass holds the paths of the alike
// ones only, to tell the first two meshes that truly share a path (every
// path and mesh held in a map took 23 MiB over 100,000 meshes).
bool planBackupOver(const BackupRequest& request, const MeshesToKeep& meshes, std::string_view commandWord,
                    BackupPlan& plan) {
    const std::string& dir = request.folder;
    std::error_code error;
    const fs::file_status status = fs::status(pathFromBytes(dir), error);
    if (fs::exists(status) && !fs::is_directory(status)) return refuse(commandWord, detail::backupNotAFolder(dir));
    std::vector<ManifestLine> lines;
    IoFailure why;
    std::size_t badLine = 0;
    switch (readBackupManifest(dir, lines, why, badLine)) {
    case ManifestRead::Read:
    case ManifestRead::Missing: break;
    case ManifestRead::Unreadable: return refuse(commandWord, detail::manifestNotRead(dir, why));
    case ManifestRead::Malformed: return refuse(commandWord, detail::manifestMalformed(dir, badLine));
    }
    std::set<std::string> inManifest;
    for (const ManifestLine& line : lines) inManifest.insert(backupKey(line.kept));
    lines = {};

    const auto hashOf = [](const std::string& key) { return std::hash<std::string>{}(key); };
    std::vector<std::size_t> hashes;
    std::optional<std::pair<std::string, std::string>> refusal;  // the first by key: its key and its detail
    plan.keptEarlier.clear();
    meshes([&](const MeshToKeep& mesh) {
        std::string key = backupKey(mesh.below);
        hashes.push_back(hashOf(key));
        const bool listed = inManifest.count(key) != 0;
        if (listed && request.append) {
            plan.keptEarlier.insert(std::move(key));
            return;
        }
        if (refusal && !(key < refusal->first)) return;
        if (listed) {
            refusal.emplace(std::move(key), detail::backupOfEarlierRun(mesh.mesh, dir));
        } else if (fs::exists(pathFromBytes(inFolder(dir, mesh.below)), error)) {
            refusal.emplace(std::move(key), detail::backupPlaceTaken(mesh.mesh, inFolder(dir, mesh.below)));
        }
    });
    std::sort(hashes.begin(), hashes.end());
    std::vector<std::size_t> alike;  // the hashes found more than once, sorted
    for (std::size_t i = 1; i < hashes.size(); ++i)
        if (hashes[i] == hashes[i - 1] && (alike.empty() || alike.back() != hashes[i])) alike.push_back(hashes[i]);
    hashes = {};
    if (!alike.empty()) {
        std::map<std::string, std::string> meshAt;  // each alike path in DIR (by its key), and the mesh kept there
        std::optional<std::string> clash;
        meshes([&](const MeshToKeep& mesh) {
            std::string key = backupKey(mesh.below);
            if (clash || !std::binary_search(alike.begin(), alike.end(), hashOf(key))) return;
            const auto [at, first] = meshAt.emplace(std::move(key), mesh.mesh);
            if (!first) clash = detail::backupsClash(at->second, mesh.mesh, inFolder(dir, mesh.below));
        });
        if (clash) return refuse(commandWord, *clash);
    }
    if (refusal) return refuse(commandWord, refusal->second);
    return true;
}

}  // namespace

bool planBackupOf(const BackupRequest& request, const std::vector<MeshToKeep>& meshes, std::string_view commandWord,
                  BackupPlan& plan) {
    const MeshesToKeep each = [&](const std::function<void(const MeshToKeep&)>& call) {
        for (const MeshToKeep& mesh : meshes) call(mesh);
    };
    return planBackupOver(request, each, commandWord, plan);
}

bool planBackup(const BackupRequest& request, const std::vector<std::string>& paths,
                const std::function<bool(const FoundMesh&)>& passOver, std::string_view commandWord, BackupPlan& plan) {
    std::error_code error;
    const fs::file_status status = fs::status(pathFromBytes(request.folder), error);
    if (fs::exists(status) && !fs::is_directory(status))
        return refuse(commandWord, detail::backupNotAFolder(request.folder));
    std::string walked;
    if (insideAWalkedFolder(request.folder, paths, walked))
        return refuse(commandWord, detail::backupInsideWalk(request.folder, walked));
    const MeshesToKeep walk = [&](const std::function<void(const MeshToKeep&)>& each) {
        const MeshWalkCalls calls{
            [&](const FoundMesh& mesh) {
                each({mesh.path, mesh.belowFolder});
                return true;
            },
            [](const std::string&, std::string_view) {},  // the run tells it
            passOver,
        };
        walkMeshes(paths, calls);
    };
    return planBackupOver(request, walk, commandWord, plan);
}

}  // namespace morv
