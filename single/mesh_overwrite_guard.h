// Keeps an export from turning a mesh into text: the slip of typing the mesh
// path twice, a mesh file's name in the material file's place, a link to a
// mesh under a text's name, or a mesh as the shell's standard output.
#pragma once

#include <cstdint>

namespace morv {

// What writing to a material path would write over.
struct OverwriteCheck {
    enum class Verdict {
        Clear,        // no mesh: nothing there yet (or a link to nothing), or a file that is no mesh
        Mesh,         // a mesh file
        NotLookedAt,  // the path or its file could not be looked at: systemCode tells why
    };
    Verdict verdict = Verdict::Clear;
    std::uint32_t systemCode = 0;
};

// Tells whether writing materialPath would write over a mesh file: the one
// at meshPath (the same file through any link or other name of it), an
// existing file whose name, as typed or where its links lead, has a mesh
// kind's extension in any letter case, or an existing file (of any name,
// or the regular file behind "-" or one of the tool's own descriptors)
// whose bytes load as a StaticMesh, BundledMesh or SkinnedMesh (Mesh).
// Only "no such file" is nothing there (Clear); a look-up or open of the
// file that fails otherwise (a loop of links, a folder that may not be
// searched, a failing disk) is NotLookedAt, since a mesh may stand there.
// Throws std::bad_alloc when no memory is to be had.
OverwriteCheck checkOverwrite(const char* meshPath, const char* materialPath);

}  // namespace morv
