// The "-getMaterial" command: exports a mesh file's materials as text.
#pragma once

#include <string>

#include "common/archive_member.h"
#include "common/command_result.h"

namespace morv {

// Loads meshPath and writes its materials as material text to materialPath,
// replacing an existing file only once the whole text has been written. A
// materialPath that names a stream ("-" for standard output, /dev/stdout, a
// pipe or device; see safewrite/stream_target.h) is written through directly.
// Done when the material file was written completely.
// Failed after "ERROR! Unable to import mesh!" (the mesh did not load;
// the material file is not touched) or "ERROR! Unable to write material
// file!" (it could not be created, written, flushed, closed or renamed into
// place, an existing one may not be written, a stream did not take the
// whole text, or, after "ERROR! Material file is a mesh file, not
// overwritten: <path>", it is the mesh itself or another existing mesh
// file; an existing file keeps its bytes and no temporary is left). Either
// failure names the file and why on standard error. The mesh is read under
// the readers' lock (common/mesh_read_lock.h); a writer holding it for the
// whole wait fails the export as a mesh that does not load.
CommandResult getMaterial(const char* meshPath, const char* materialPath);

// The text getMaterial would write for meshPath, into text (line ends "\n").
// Done; Failed after "ERROR! Unable to import mesh!" (the mesh did not load,
// with its reason on standard error, or no memory was to be had).
CommandResult materialTextOf(const char* meshPath, std::string& text);

// The same for a member of an archive, named meshName in the text and the
// messages; the member is read once.
CommandResult materialTextOf(const ArchiveMemberRef& member, const std::string& meshName, std::string& text);

// Writes a text made already to materialPath, replacing a file there only
// once the whole text is in its temporary. Done; Failed after "ERROR!
// Unable to write material file!" and why on standard error.
CommandResult writeMaterialTextFile(const std::string& text, const char* materialPath);

}  // namespace morv
