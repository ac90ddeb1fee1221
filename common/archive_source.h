// Zip archives given to the report and export commands: opened once, their
// members walked as a folder's files are, and each mesh among them read
// in place (archive/zip_member.h), never unpacked.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/zip_directory.h"
#include "archive/zip_member.h"
#include "common/archive_member.h"
#include "common/mesh_messages.h"
#include "mesh/mesh_file.h"
#include "mesh/mesh_kind_from_path.h"
#include "messages/console.h"
#include "messages/message_texts.h"
#include "platform/file_handle.h"

namespace morv {

namespace detail {
inline constexpr const char archiveReadOnly[] =
    "is a zip archive, and archives are read only (unpack it, change the files, pack it again); nothing was done";
inline constexpr const char archiveNeedsTexts[] =
    "is a zip archive: -getMaterials writes its texts only under --texts DIR; nothing was done";
inline constexpr const char memberLeavesTextsFolder[] =
    "member path is absolute, has a drive or \"..\": its text would lie outside --texts; not written";
}  // namespace detail

// A path that names a zip archive: ".zip" at its end, in any letter case,
// and not a folder.
bool isArchivePath(const std::string& path);

// For a command that writes: tells of each archive among paths that
// archives are read only. True when there was one (nothing is to be done).
bool refuseArchives(const std::vector<std::string>& paths);

// Reads the directory of the archive at path. True, or false with the
// detail of why (the system's reason for an archive that cannot be opened).
bool openArchive(const std::string& path, OpenedArchive& archive, std::string& why);

// A member's name as a path below the archive: "\" taken as the separator
// it stands for, empty and "." parts dropped. ".." parts and a leading "/"
// or drive are kept, for the listing to show as they are.
std::string memberPath(std::string_view name);

// Whether a member path (memberPath) stays below a folder it is mirrored
// into: no "..", no leading separator, no drive.
bool staysBelowFolder(std::string_view path);

// The members of archive as a walk of a folder takes files: the files of
// each folder by name, then its folders by name (folder entries are no
// members). Indices into archive.directory.members; with meshesOnly, the
// mesh files only (by their extension, as in a folder).
std::vector<std::size_t> membersInWalkOrder(const OpenedArchive& archive, bool meshesOnly);

// The mesh's name in every line: the archive given, "/", the member path.
std::string archiveMeshName(const OpenedArchive& archive, std::size_t index);

// Why a member the walk will not read is passed over (encrypted, or
// another method); nothing when it can be read.
std::optional<std::string> memberPassedOver(const zip::Member& member);

// The member's bytes ready to read: the archive opened anew (each reader
// has its own, so any number of threads read one archive at once) and the
// member made a byte source. False after "ERROR! FILE OPEN FAILED!" and the
// detail of why, for name.
class MemberBytes {
public:
    bool open(const OpenedArchive& archive, std::size_t index, const std::string& name);
    ByteSource& source() { return *member_; }
    // After a read that failed: the detail of why, when the member was the cause.
    void reportReadFailure(const std::string& name) const;

private:
    FileHandle file_;
    std::optional<ByteSource> archiveBytes_;
    std::optional<zip::MemberReader> reader_;
    std::optional<ByteSource> member_;
};

// readMeshInto (common/read_mesh_into.h) for a member of an archive:
// the member read once, its section walked into a Sink made of args as it
// is read. Same results and messages, name in place of the mesh path.
template <typename Sink, typename Made, typename... Args>
bool readMemberInto(const ArchiveMemberRef& member, const std::string& name, Made& made, Args&&... args) {
    try {
        MemberBytes bytes;
        if (bytes.open(*member.archive, member.index, name)) {
            MeshFile mesh;
            const MeshKind kind = meshKindFromPath(member.archive->directory.members[member.index].name.c_str());
            Sink sink(std::forward<Args>(args)...);
            if (reported(mesh, mesh.parseWith(kind, name, bytes.source(), sink))) return true;
            bytes.reportReadFailure(name);
        }
    } catch (const std::bad_alloc&) {
        made = {};
        outOfMemoryMessage(name);
        return false;
    }
    made = {};
    return false;
}

}  // namespace morv
