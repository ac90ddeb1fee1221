#include "commands/mesh_walk.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "commands/command_details.h"
#include "mesh/mesh_kind_from_path.h"
#include "messages/message_texts.h"
#include "platform/platform.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

// Paths are UTF-8 bytes on every system (the Windows build runs with the
// UTF-8 code page); std::filesystem holds wide characters on Windows.
fs::path pathOf(const std::string& bytes) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(bytes.data()), bytes.size()));
}

std::string bytesOf(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

bool isHandledMeshName(const fs::path& name) {
    switch (meshKindFromPath(bytesOf(name).c_str())) {
    case MeshKind::StaticMesh:
    case MeshKind::BundledMesh:
    case MeshKind::SkinnedMesh:
        return true;
    default:
        return false;  // CollisionMesh files sit beside the others and are not the tool's to change
    }
}

struct FolderEntries {
    std::vector<fs::path> meshes;
    std::vector<fs::path> folders;
};

// Reads one folder. Returns false (after calls.notRead) when it cannot be
// read to its end; what was read before the failure is still walked.
bool readFolder(const fs::path& folder, const MeshWalkCalls& calls, FolderEntries& entries) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code ignored;
        if (entry.is_symlink(ignored)) {
            // A link to a file is that file; a link to a folder is not followed.
            if (!entry.is_directory(ignored) && entry.exists(ignored) && isHandledMeshName(entry.path().filename()))
                entries.meshes.push_back(entry.path());
        } else if (entry.is_directory(ignored)) {
            entries.folders.push_back(entry.path());
        } else if (isHandledMeshName(entry.path().filename())) {
            entries.meshes.push_back(entry.path());
        }
    }
    std::sort(entries.meshes.begin(), entries.meshes.end());
    std::sort(entries.folders.begin(), entries.folders.end());
    if (error) {
        calls.notRead(bytesOf(folder), detail::folderNotRead(error.message()));
        return false;
    }
    return true;
}

// Hands each file out once, however it was reached.
class MeshHandOut {
public:
    explicit MeshHandOut(const MeshWalkCalls& calls) : calls_(calls) {}

    // Returns false when calls.mesh ended the walk.
    bool handOut(FoundMesh mesh) {
        platform::FileIdentity identity;
        if (platform::identityOf(mesh.path.c_str(), identity) && !seen_.insert(identity).second) return true;
        return calls_.mesh(mesh);
    }
    const MeshWalkCalls& calls() const { return calls_; }

private:
    const MeshWalkCalls& calls_;
    std::set<platform::FileIdentity> seen_;
};

std::string joined(const std::string& below, const fs::path& name) {
    return below.empty() ? bytesOf(name) : below + static_cast<char>(fs::path::preferred_separator) + bytesOf(name);
}

// below is the folder's path below the folder given ("" for that one).
bool walkFolder(const fs::path& folder, const std::string& below, MeshHandOut& out) {
    FolderEntries entries;
    readFolder(folder, out.calls(), entries);
    for (const fs::path& mesh : entries.meshes)
        if (!out.handOut({bytesOf(mesh), joined(below, mesh.filename()), true})) return false;
    entries.meshes = {};  // give the names back before going deeper
    for (const fs::path& sub : entries.folders)
        if (!walkFolder(sub, joined(below, sub.filename()), out)) return false;
    return true;
}

}  // namespace

bool walkMeshes(const std::vector<std::string>& paths, const MeshWalkCalls& calls) {
    MeshHandOut out(calls);
    for (const std::string& path : paths) {
        std::error_code error;
        const fs::file_status status = fs::status(pathOf(path), error);
        if (status.type() == fs::file_type::not_found) {
            calls.notRead(path, detail::pathNotFound);
        } else if (error) {
            calls.notRead(path, error.message());
        } else if (fs::is_directory(status)) {
            if (!walkFolder(pathOf(path), "", out)) return false;
        } else if (!out.handOut({path, bytesOf(pathOf(path).filename()), false})) {
            return false;
        }
    }
    return true;
}

}  // namespace morv
