#include "single/mesh_overwrite_guard.h"

#include <optional>
#include <string>

#include "mesh/mesh_file.h"
#include "mesh/mesh_kind_from_path.h"
#include "messages/console.h"
#include "platform/file_handle.h"
#include "platform/path_parts.h"
#include "platform/platform.h"

namespace morv {
namespace {

// True when the open file parses whole as a mesh of a kind the tool
// handles, whatever its name says. The loader's notices are not printed.
bool holdsAMesh(FileHandle file) {
    if (!file) return false;
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    std::uint64_t length = 0;
    if (!platform::fileLength(file.get(), length) || length == 0) return false;
    for (const MeshKind kind : handledKinds) {
        MeshFile mesh;
        ByteSource source = ByteSource::fileRanges(file.get(), length);
        if (mesh.parse(kind, source, MeshFile::Materials::CheckOnly)) return true;
    }
    return false;
}

// The descriptor that writing to path writes through: standard output for
// "-", or one of the process's own (/dev/stdout, /dev/fd/N); nothing otherwise.
std::optional<int> descriptorOf(const char* path) {
    if (namesStandardStream(path)) return 1;
    int descriptor = 0;
    if (platform::classifyOutputPath(path, descriptor) != platform::OutputPath::OwnDescriptor) return std::nullopt;
    return descriptor;
}

}  // namespace

OverwriteCheck checkOverwrite(const char* meshPath, const char* materialPath) {
    using Verdict = OverwriteCheck::Verdict;
    const auto meshIf = [](bool mesh) { return OverwriteCheck{mesh ? Verdict::Mesh : Verdict::Clear, 0}; };
    const auto notLookedAt = [](std::uint32_t code) { return OverwriteCheck{Verdict::NotLookedAt, code}; };
    if (platform::isSameFile(meshPath, materialPath)) return meshIf(true);
    if (const std::optional<int> descriptor = descriptorOf(materialPath))
        return meshIf(holdsAMesh(FileHandle(platform::openDescriptorFileForReading(*descriptor))));
    std::string target;
    if (!platform::finalTarget(materialPath, target)) return notLookedAt(platform::lastSystemError());
    const platform::PathLook look = platform::lookAtPath(target);
    if (look.kind == platform::PathLook::Kind::Unreadable) return notLookedAt(look.systemCode);
    // Nothing there yet, or a folder, device or pipe: no mesh to write over
    // (the write itself tells why it cannot go where no regular file is).
    if (look.kind != platform::PathLook::Kind::File) return meshIf(false);
    if (meshKindFromPath(materialPath) != MeshKind::Unknown || meshKindFromPath(target.c_str()) != MeshKind::Unknown)
        return meshIf(true);
    FileHandle file(platform::openForReading(target.c_str()));
    if (!file) return notLookedAt(platform::lastSystemError());
    return meshIf(holdsAMesh(std::move(file)));
}

}  // namespace morv
