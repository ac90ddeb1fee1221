#include "engine/mesh_walk.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/archive_source.h"
#include "common/command_details.h"
#include "engine/file_identity_set.h"
#include "mesh/mesh_kind_from_path.h"
#include "messages/message_texts.h"
#include "platform/platform.h"
#include "platform/utf8_path.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

bool isHandledMeshName(const fs::path& name) {
    // CollisionMesh files sit beside the others and are not the tool's to change.
    return isHandledKind(meshKindFromPath(bytesOfPath(name).c_str()));
}

// The names of one folder's meshes and subfolders, sorted, each list in
// one block of the system's characters: a name costs its length and one
// offset, and no directory entry or path is held.
class NameList {
public:
    using Name = std::basic_string_view<fs::path::value_type>;

    void add(const fs::path::string_type& name) {
        starts_.push_back(chars_.size());
        chars_.append(name);
    }
    std::size_t size() const { return starts_.size(); }
    Name operator[](std::size_t i) const {
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : chars_.size();
        return Name(chars_).substr(starts_[i], end - starts_[i]);
    }
    // Sorts by name, as the paths' own order sorts the names of one folder.
    void sort() {
        std::vector<Name> names;
        names.reserve(size());
        for (std::size_t i = 0; i < size(); ++i) names.push_back((*this)[i]);
        std::sort(names.begin(), names.end());
        fs::path::string_type sorted;
        sorted.reserve(chars_.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            starts_[i] = sorted.size();
            sorted.append(names[i]);
        }
        chars_ = std::move(sorted);
    }
    void clear() {
        chars_ = {};
        starts_ = {};
    }

private:
    fs::path::string_type chars_;
    std::vector<std::size_t> starts_;
};

struct FolderEntries {
    NameList meshes;
    NameList folders;
};

// A mesh's name that leads nowhere: a link to nothing or a loop of links
// (a broken deployment) is told; a file gone since the folder was read is not.
void tellBrokenLink(const fs::path& path, const MeshWalkCalls& calls) {
    const platform::PathLook look = platform::lookAtPath(bytesOfPath(path));
    if (look.kind == platform::PathLook::Kind::Unreadable) {
        calls.notRead(bytesOfPath(path), detail::folderNotRead(platform::systemErrorText(look.systemCode)));
    } else if (look.kind == platform::PathLook::Kind::Missing && look.link) {
        calls.notRead(bytesOfPath(path), detail::linkToNothing);
    }
}

// Why an entry that is there could not be looked at itself (a folder that
// may not be searched, say), or empty when it is simply gone or is a link
// that leads nowhere.
std::string unreachableEntry(const fs::path& path) {
    const platform::PathLook look = platform::lookAtPath(bytesOfPath(path));
    return look.kind == platform::PathLook::Kind::Unreadable && !look.link ? platform::systemErrorText(look.systemCode)
                                                                           : std::string();
}

// Reads one folder. Returns false (after calls.notRead) when it cannot be
// read to its end; what was read before the failure is still walked. What
// each entry is comes from the platform, which sees links where the runtime
// does not (a junction on Windows). Each name the system gave goes as soon
// as it is sorted into a list.
bool readFolder(const fs::path& folder, const MeshWalkCalls& calls, FolderEntries& entries) {
    std::vector<std::string> names;
    std::string reason;
    std::string unreached;  // why an entry that may be a folder could not be looked at
    const bool whole = platform::folderNames(bytesOfPath(folder), names, reason);
    for (std::string& name : names) {
        const fs::path path = folder / pathFromBytes(name);
        std::string().swap(name);
        switch (platform::walkEntryOf(bytesOfPath(path))) {
        case platform::WalkEntry::Folder: entries.folders.add(path.filename().native()); break;
        case platform::WalkEntry::Other:  // a link to a file is that file
            if (isHandledMeshName(path.filename())) entries.meshes.add(path.filename().native());
            break;
        case platform::WalkEntry::Special:  // never opened: an open of a FIFO could wait for good
            if (isHandledMeshName(path.filename())) calls.notRead(bytesOfPath(path), detail::notARegularFile);
            break;
        case platform::WalkEntry::Missing:
            if (isHandledMeshName(path.filename())) {
                tellBrokenLink(path, calls);
            } else if (std::string why = unreachableEntry(path); !why.empty() && unreached.empty()) {
                unreached = std::move(why);
            }
            break;
        case platform::WalkEntry::FolderLink: break;  // not followed, so there are no cycles
        }
    }
    names = {};
    entries.meshes.sort();
    entries.folders.sort();
    if (!whole) {
        calls.notRead(bytesOfPath(folder), detail::folderNotRead(reason));
    } else if (!unreached.empty()) {
        calls.notRead(bytesOfPath(folder), detail::entriesNotReached(unreached));
    }
    return whole;
}

// Hands each file out once, however it was reached.
class MeshHandOut {
public:
    explicit MeshHandOut(const MeshWalkCalls& calls) : calls_(calls) {}

    // Returns false when calls.mesh ended the walk.
    bool handOut(FoundMesh mesh) {
        platform::FileIdentity identity;
        const bool known = platform::identityOf(mesh.path.c_str(), identity);
        if (known && seen_.contains(identity)) return true;
        if (mesh.inFolder && calls_.passOver) {
            if (known && passedOver_.contains(identity)) return true;
            if (calls_.passOver(mesh)) {
                if (known) passedOver_.insert(identity);
                return true;
            }
        }
        if (known) seen_.insert(identity);
        return calls_.mesh(mesh);
    }
    const MeshWalkCalls& calls() const { return calls_; }

private:
    const MeshWalkCalls& calls_;
    FileIdentitySet seen_;        // handed out
    FileIdentitySet passedOver_;  // in a folder, by calls.passOver
};

std::string joined(const std::string& below, const fs::path& name) {
    return below.empty() ? bytesOfPath(name)
                         : below + static_cast<char>(fs::path::preferred_separator) + bytesOfPath(name);
}

// below is the folder's path below the folder given ("" for that one);
// inside holds the folders the walk is in, this one last. A folder that is
// one of them (reached again through a link the system does not mark as
// one) is not entered again.
bool walkFolder(const fs::path& folder, const std::string& below, MeshHandOut& out,
                std::vector<platform::FileIdentity>& inside) {
    FolderEntries entries;
    readFolder(folder, out.calls(), entries);
    for (std::size_t i = 0; i < entries.meshes.size(); ++i) {
        const fs::path name(entries.meshes[i]);
        if (!out.handOut({bytesOfPath(folder / name), joined(below, name), true, {}})) return false;
    }
    entries.meshes.clear();  // give the names back before going deeper
    for (std::size_t i = 0; i < entries.folders.size(); ++i) {
        const fs::path name(entries.folders[i]);
        const fs::path sub = folder / name;
        platform::FileIdentity identity;
        const bool known = platform::identityOf(bytesOfPath(sub).c_str(), identity);
        if (known && std::find(inside.begin(), inside.end(), identity) != inside.end()) continue;
        if (known) inside.push_back(identity);
        const bool goOn = walkFolder(sub, joined(below, name), out, inside);
        if (known) inside.pop_back();
        if (!goOn) return false;
    }
    return true;
}

// The mesh members of an archive given, as a folder's files.
bool walkArchive(const std::string& path, const MeshWalkCalls& calls) {
    auto archive = std::make_shared<OpenedArchive>();
    std::string why;
    if (!openArchive(path, *archive, why)) {
        calls.notRead(path, why);
        return true;
    }
    for (const std::size_t index : membersInWalkOrder(*archive, true)) {
        const zip::Member& member = archive->directory.members[index];
        std::string name = archiveMeshName(*archive, index);
        if (const std::optional<std::string> passedOver = memberPassedOver(member)) {
            calls.notRead(name, *passedOver);
            continue;
        }
        if (!calls.mesh({std::move(name), memberPath(member.name), true, {archive, index}})) return false;
    }
    return true;
}

}  // namespace

bool walkMeshes(const std::vector<std::string>& paths, const MeshWalkCalls& calls) {
    MeshHandOut out(calls);
    for (const std::string& path : paths) {
        std::error_code error;
        const fs::file_status status = fs::status(pathFromBytes(path), error);
        if (status.type() == fs::file_type::not_found) {
            calls.notRead(path, detail::pathNotFound);
        } else if (error) {
            calls.notRead(path, error.message());
        } else if (fs::is_directory(status)) {
            std::vector<platform::FileIdentity> inside(1);
            if (!platform::identityOf(path.c_str(), inside.front())) inside.clear();
            if (!walkFolder(pathFromBytes(path), "", out, inside)) return false;
        } else if (!fs::is_regular_file(status)) {
            calls.notRead(path, detail::notARegularFile);
        } else if (isArchivePath(path)) {
            if (!walkArchive(path, calls)) return false;
        } else if (!out.handOut({path, bytesOfPath(pathFromBytes(path).filename()), false, {}})) {
            return false;
        }
    }
    return true;
}

}  // namespace morv
