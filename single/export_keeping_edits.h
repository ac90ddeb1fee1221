// The export of a batch: like -getMaterial, but a text already there is
// replaced only when asked, since it may hold edits not yet applied.
#pragma once

#include <string>

#include "common/archive_member.h"
#include "common/mesh_outcome.h"

namespace morv {

// A text that differs: kept unless --force (KeepInDrop: kept, as a drop,
// which cannot pass --force, keeps it), or replaced.
enum class ExistingText { Keep, KeepInDrop, Replace };
enum class TextFolders { Exist, CreateAsNeeded };  // the folders a new text goes in

// Exports meshPath's materials to textPath as getMaterial does, unless a
// text is there already: one equal to what would be written, in anything
// but its "// FILE:" line and the kind of its line ends, is left untouched (Unchanged);
// one that differs is left too (Kept, after the detail "text exists and
// differs; --force replaces it" for textPath, or with KeepInDrop "its text
// was edited: drop the text to apply it") unless existing is Replace.
// With CreateAsNeeded, the folders of a text to be written are created first.
// The mesh is read once: a text there is compared with, and replaced by,
// the text made in that one read, so each of the mesh's messages is told once.
// Line ends are CR LF, CR or LF, as for the reader.
// Returns Done when the text was written; Failed after getMaterial's messages.
MeshOutcome exportKeepingEdits(const char* meshPath, const char* textPath, ExistingText existing, TextFolders folders);

// The same for a member of an archive, named meshName.
MeshOutcome exportKeepingEdits(const ArchiveMemberRef& member, const std::string& meshName, const char* textPath,
                               ExistingText existing, TextFolders folders);

}  // namespace morv
