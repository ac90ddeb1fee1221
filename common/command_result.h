// What a command came to. app/main.cpp alone turns these into exit statuses.
#pragma once

namespace morv {

// A single-file command (-getMaterial, -applyMaterial, -checkMaterial), or a
// step of one.
// Unchanged only from a step that found nothing to change and wrote nothing.
enum class CommandResult { Done, Unchanged, Failed };

// A batch command over files and folders.
enum class BatchResult {
    Done,                 // meshes were found, and every one was done
    Failed,               // a mesh failed, a path could not be read, or no mesh was found
    UnusableCommandLine,  // nothing was done
};

// A report command (-listMaterials, -checkTextures); it writes no file.
enum class ReportResult {
    Clean,                // every mesh was read, and nothing was found wrong
    Problems,             // a mesh or path could not be read, none was found, or a problem was reported
    UnusableCommandLine,  // nothing was read
};

}  // namespace morv
