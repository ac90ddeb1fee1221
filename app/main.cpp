// morvMaterials: moves the material assignments of mesh files out into an
// editable text file (-getMaterial) and back into the mesh (-applyMaterial).
#include <cstddef>
#include <span>

#include "app/command_table.h"
#include "platform/platform.h"

// The exit statuses are those of the command table (app/command_table.h),
// which maps each command's result to its own.
int main(int argc, char** argv) {
    argv = morv::platform::utf8Arguments(argc, argv);
    // Messages are best effort: a closed standard output never stops a command.
    morv::platform::prepareStandardStreams();
    morv::platform::failWritesPastFileSizeLimit();
    return morv::runCommandLine(std::span<char* const>(argv + 1, static_cast<std::size_t>(argc > 1 ? argc - 1 : 0)));
}
