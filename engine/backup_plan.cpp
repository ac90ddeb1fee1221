#include "engine/backup_plan.h"

#include <filesystem>
#include <map>
#include <system_error>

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

bool planBackupOf(const BackupRequest& request, const std::vector<MeshToKeep>& meshes, std::string_view commandWord,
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

    std::map<std::string, const MeshToKeep*> meshAt;  // each path in DIR (by its key), and the mesh kept there
    for (const MeshToKeep& mesh : meshes) {
        const auto [at, first] = meshAt.emplace(backupKey(mesh.below), &mesh);
        if (!first)
            return refuse(commandWord, detail::backupsClash(at->second->mesh, mesh.mesh, inFolder(dir, mesh.below)));
    }
    plan.keptEarlier.clear();
    for (const auto& [key, kept] : meshAt) {
        const bool listed = inManifest.count(key) != 0;
        if (listed && request.append) {
            plan.keptEarlier.insert(key);
            continue;
        }
        if (listed) return refuse(commandWord, detail::backupOfEarlierRun(kept->mesh, dir));
        if (fs::exists(pathFromBytes(inFolder(dir, kept->below)), error))
            return refuse(commandWord, detail::backupPlaceTaken(kept->mesh, inFolder(dir, kept->below)));
    }
    return true;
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
    std::vector<MeshToKeep> meshes;
    const MeshWalkCalls calls{
        [&](const FoundMesh& mesh) {
            meshes.push_back({mesh.path, mesh.belowFolder});
            return true;
        },
        [](const std::string&, std::string_view) {},  // the run tells it
        passOver,
    };
    walkMeshes(paths, calls);
    return planBackupOf(request, meshes, commandWord, plan);
}

}  // namespace morv
