// A backup folder: before a mesh is replaced, its old bytes are kept in the
// folder at a path of its own, and a line of the folder's manifest (see
// backup_manifest.h) names them. Where the new file is renamed over the mesh
// and the folder is on the same file system, the old file itself is given a
// name in the folder (a hard link: no byte is copied); otherwise (another
// file system, a mesh rewritten in place) its bytes are copied there. The
// caller makes the kept bytes and the manifest durable, with the new file,
// before the mesh is replaced.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_failure.h"
#include "platform/platform.h"
#include "safewrite/backup_manifest.h"
#include "safewrite/replacement_file.h"

namespace morv {

enum class ManifestRead { Read, Missing, Unreadable, Malformed };

// Reads the manifest of the backup folder dir without changing anything.
// Missing when dir or its manifest does not exist; Unreadable (why tells
// it) or Malformed (badLine tells where) otherwise.
ManifestRead readBackupManifest(const std::string& dir, std::vector<ManifestLine>& lines, IoFailure& why,
                                std::size_t& badLine);

// One mesh's kept bytes.
struct KeptBytes {
    platform::Folder folder;  // the folder in the backup folder they are in, held open for the sync
    std::string name;         // their name there
    std::string path;         // the whole path, for the detail lines and the sync of the folder
    ManifestLine line;
    bool linked = false;  // the old file itself, rather than a copy
};

enum class KeepResult {
    Kept,
    NameTaken,  // something has the kept bytes' path already: nothing was made
    Failed,     // why tells it; nothing is left in the backup folder
};

class BackupFolder {
public:
    // Opens dir, creating it and its parents when missing, and its manifest,
    // created when missing, for appending. False when either cannot be (why
    // tells it).
    bool open(const std::string& dir, IoFailure& why);

    // dir as given, with a separator at its end.
    const std::string& path() const { return path_; }

    // Keeps the bytes of the file that replacement (finished, not yet
    // published) replaces, as below in this folder, where the mesh given as
    // meshPath will be told to be kept; fills kept, its line holding the
    // digests of the bytes kept and of the new file. Linked where the
    // replacement renames over its target and a link can be made (the
    // replacement is then told to rename only); copied otherwise. May be
    // called from several threads at once.
    KeepResult keep(ReplacementFile& replacement, const std::string& meshPath, const std::string& below,
                    KeptBytes& kept, IoFailure& why) const;

    // Appends text (manifest lines) to the manifest. False when the write
    // failed; the manifest is then cut back to its lines before, as far as
    // the system lets it. One caller at a time.
    bool append(std::string_view text, IoFailure& why);

    // The manifest, as its folder and name, for the sync.
    const platform::Folder& folder() const { return folder_; }

private:
    std::string path_;
    platform::Folder folder_;
    platform::NativeFile manifest_;
    std::uint64_t manifestLength_ = 0;  // the bytes of its whole lines
};

}  // namespace morv
