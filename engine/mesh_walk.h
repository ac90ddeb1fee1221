// Finds the meshes of a batch: files named on the command line, and the mesh
// files in folders and all folders below them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/archive_member.h"

namespace morv {

struct FoundMesh {
    std::string path;         // as given, or the folder given with the names below it appended
    std::string belowFolder;  // its path below the folder given; the file name of a mesh given itself
    bool inFolder = false;    // found in a folder rather than given itself
    ArchiveMemberRef member;  // for a member of an archive given: path is "ARCHIVE/member/path"
};

struct MeshWalkCalls {
    // Called for every mesh found; returning false ends the walk.
    std::function<bool(const FoundMesh& mesh)> mesh;
    // Called for a path given that does not exist, a FIFO, socket or device
    // (given, or with a mesh's name in a folder), a link with a mesh's name
    // in a folder that leads to nothing or loops, or a folder that cannot be
    // read, with the reason; the walk goes on with the rest.
    std::function<void(const std::string& path, std::string_view reason)> notRead;
    // When set, asked about each mesh found in a folder before it is handed
    // out: true passes it over, once however often it is reached there; the
    // same file named on the command line is still handed out.
    std::function<bool(const FoundMesh& mesh)> passOver = nullptr;
};

// Walks paths in order. A path that is a file is a mesh whatever its name (as
// the single-file commands take it). A path that is a folder (or a link to
// one) is searched: there a file is a mesh when its extension is that of a
// kind the tool handles (StaticMesh, BundledMesh, SkinnedMesh; any letter
// case); links to files are followed, links to folders are not (on Windows
// no folder that is a reparse point: junctions, mount points), and no folder
// is entered while the walk is already inside it (by its file identity), so
// there are no cycles. On Windows paths of any length are walked; on POSIX systems a folder whose entries cannot be
// looked at (past the system's path limit) is told through calls.notRead. Each folder is read whole before its meshes
// are handed out and its subfolders walked, in name order: memory holds one folder's names and the folders still to
// walk, never the whole tree. Paths are made by appending names to the path as given, with the system's separator. A
// file reached again (named twice, or through another link or name of it) is handed out only the first time. A path
// given that is a zip archive (common/archive_source.h) is walked as a folder: its mesh members in the order of a
// folder's walk, each named by the archive, "/" and its member path; an archive that cannot be read, and a mesh member
// that is encrypted or compressed by another method, go to calls.notRead. Returns false when calls.mesh ended the
// walk, true when it ran to the end.
bool walkMeshes(const std::vector<std::string>& paths, const MeshWalkCalls& calls);

}  // namespace morv
