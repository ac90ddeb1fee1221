// The manifest of a backup folder, "morvMaterials-backup.tsv": one line per
// mesh kept, in the order the meshes were replaced, with tab-separated
// fields: the mesh's path as given, the path of its kept bytes below the
// backup folder, the size and XXH3-128 hash of the bytes kept, and the size
// and hash of the bytes written in their place. A tab, line feed, carriage
// return or percent sign inside a path is written as %09, %0A, %0D or %25
// (Windows paths keep their backslashes as they are). A kept
// path is relative and has no ".." in it: it names a file inside the folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "safewrite/content_digest.h"

namespace morv {

inline constexpr std::string_view backupManifestName = "morvMaterials-backup.tsv";

struct ManifestLine {
    std::string mesh;  // as given to the run that kept it
    std::string kept;  // below the backup folder
    ContentDigest keptBytes;
    ContentDigest writtenBytes;
};

// line as the manifest holds it, ending in a line feed.
std::string manifestLineText(const ManifestLine& line);

// The lines of a manifest's bytes. False when a line is malformed (badLine
// is then its number, from 1); a last line without its line feed is one.
bool parseManifest(std::string_view bytes, std::vector<ManifestLine>& lines, std::size_t& badLine);

}  // namespace morv
