// What a command came to. app/main.cpp alone turns these into exit statuses.
#pragma once

namespace morv {

// A single-file command (-getMaterial, -applyMaterial, -checkMaterial), or a
// step of one.
enum class CommandResult { Done, Failed };

// A batch command over files and folders.
enum class BatchResult {
    Done,                 // meshes were found, and every one was done
    Failed,               // a mesh failed, a path could not be read, or no mesh was found
    UnusableCommandLine,  // nothing was done
};

}  // namespace morv
