#include "commands/get_material.h"

#include <new>
#include <string>

#include "commands/command_details.h"
#include "commands/mesh_messages.h"
#include "commands/mesh_overwrite_guard.h"
#include "commands/mesh_read_lock.h"
#include "materialtext/material_text_writer.h"
#include "mesh/mesh_file.h"
#include "messages/console.h"
#include "messages/detail_texts.h"
#include "messages/message_texts.h"
#include "messages/printable_name.h"
#include "platform/path_parts.h"
#include "platform/platform.h"
#include "safewrite/replacement_file.h"
#include "safewrite/stream_target.h"

namespace morv {
namespace {

CommandResult writeFailed() {
    streamMessage(text::unableToWriteMaterialFile);
    return CommandResult::Failed;
}

// The same, then the file and why on standard error.
CommandResult writeFailed(const char* materialPath, const std::string& why) {
    writeFailed();
    detailMessage(materialPath, why);
    return CommandResult::Failed;
}

CommandResult importFailed() {
    streamMessage(text::unableToImportMesh);
    return CommandResult::Failed;
}

// Writes the mesh's materials as text while they are read, so no name is
// held: a mesh with any number of materials exports in a few buffers.
class TextSink {
public:
    explicit TextSink(MaterialTextWriter& out) : out_(out) {}
    void geom(std::uint32_t) { out_.geom(); }
    void level(std::uint32_t) { out_.lod(); }
    void material(std::int32_t type) { type_ = type; }
    void shader(std::string_view name) { out_.shader(name); }
    void technique(std::string_view name) {
        out_.technique(name);
        out_.type(type_);  // the text gives the type after the technique
    }
    void textureCount(std::uint32_t) {}
    void texture(std::string_view name) { out_.texture(name); }
    void trailer(const walk::Words&, const walk::Words*) { out_.endMaterial(); }

private:
    MaterialTextWriter& out_;
    std::int32_t type_ = 0;
};

// False after the loader's message when the mesh changed since it
// was checked.
bool writeMaterials(const MeshFile& mesh, std::FILE* stream, const char* meshPath) {
    MaterialTextWriter out(stream, meshPath);
    TextSink sink(out);
    return reported(mesh, mesh.walkMaterials(sink));
}

// A file is replaced only once the whole text is in its temporary.
CommandResult writeToFile(const MeshFile& mesh, const char* meshPath, const char* materialPath) {
    ReplacementFile file;
    if (!file.begin(materialPath, ReplacementFile::Mode::Text))
        return writeFailed(materialPath, detail::ioFailure(file.failure()));
    if (!writeMaterials(mesh, file.stream(), meshPath)) return importFailed();
    if (!file.commit(ReplacementFile::Durability::Unsynced))
        return writeFailed(materialPath, detail::ioFailure(file.failure()));
    return CommandResult::Done;
}

CommandResult writeText(const MeshFile& mesh, const char* meshPath, const char* materialPath) {
    if (wouldOverwriteMesh(meshPath, materialPath)) {
        streamMessage((text::wouldOverwriteMeshPrefix + printableName(materialPath)).c_str());
        return writeFailed(materialPath, detail::wouldOverwriteMesh());
    }
    // "-" with standard output closed as the tool started: the text would
    // go to the null device that stands in its place.
    if (namesStandardStream(materialPath) && platform::standardOutputClosedAtStart())
        return writeFailed(materialPath, detail::standardOutputClosed);
    FileHandle stream;
    switch (openStreamTarget(materialPath, stream)) {
    case StreamTarget::NotAStream: return writeToFile(mesh, meshPath, materialPath);
    case StreamTarget::Failed:
        return writeFailed(materialPath, detail::ioFailure({IoStep::Open, platform::lastSystemError()}));
    case StreamTarget::Opened: break;
    }
    if (!writeMaterials(mesh, stream.get(), meshPath)) return importFailed();
    if (!closeStreamTarget(stream))
        return writeFailed(materialPath, detail::ioFailure({IoStep::Write, platform::lastSystemError()}));
    return CommandResult::Done;
}

// A text file to replace that is no mesh: the mesh is read once, its text
// written into the temporary as its materials are read. The temporary goes
// again when the mesh turns out bad, so the text is touched only by a whole
// one, as on the route that checks the mesh first.
bool replacesPlainFile(const char* meshPath, const char* materialPath) {
    if (namesStandardStream(materialPath)) return false;
    int descriptor = 0;
    if (platform::classifyOutputPath(materialPath, descriptor) != platform::OutputPath::File) return false;
    return !wouldOverwriteMesh(meshPath, materialPath);
}

// Loads meshPath with its material section checked whole. Returns false
// after the loader's message (or the out-of-memory one) and "ERROR! Unable
// to import mesh!".
bool loadChecked(MeshFile& mesh, const char* meshPath) {
    try {
        if (reported(mesh, mesh.load(meshPath, MeshFile::Materials::CheckOnly))) return true;
    } catch (const std::bad_alloc&) {
        outOfMemoryMessage(meshPath);
    }
    importFailed();
    return false;
}

// The mesh's own verdict, for a text whose temporary could not be begun:
// a bad mesh is reported as such, as when it is checked first.
CommandResult beginFailed(const char* meshPath, const char* materialPath, const ReplacementFile& file) {
    MeshFile mesh;
    if (!loadChecked(mesh, meshPath)) return CommandResult::Failed;
    return writeFailed(materialPath, detail::ioFailure(file.failure()));
}

CommandResult exportInOnePass(const char* meshPath, const char* materialPath) {
    ReplacementFile file;
    if (!file.begin(materialPath, ReplacementFile::Mode::Text)) return beginFailed(meshPath, materialPath, file);
    {
        MeshFile mesh;
        MaterialTextWriter out(file.stream(), meshPath, MaterialTextWriter::Writes::InBackground);
        TextSink sink(out);
        try {
            if (!reported(mesh, mesh.loadUpToMaterials(meshPath)) || !reported(mesh, mesh.loadMaterials(sink)))
                return importFailed();
        } catch (const std::bad_alloc&) {
            outOfMemoryMessage(meshPath);
            return importFailed();
        }
    }
    if (!file.commit(ReplacementFile::Durability::Unsynced))
        return writeFailed(materialPath, detail::ioFailure(file.failure()));
    return CommandResult::Done;
}

}  // namespace

CommandResult materialTextOf(const char* meshPath, std::string& text) {
    WriterLock reading;
    if (!lockMeshForReading(meshPath, reading)) return importFailed();
    MeshFile mesh;
    try {
        if (!reported(mesh, mesh.load(meshPath, MeshFile::Materials::CheckOnly))) return importFailed();
        text.clear();
        MaterialTextWriter out(text, meshPath);
        TextSink sink(out);
        if (!reported(mesh, mesh.walkMaterials(sink))) return importFailed();
    } catch (const std::bad_alloc&) {
        outOfMemoryMessage(meshPath);
        return importFailed();
    }
    return CommandResult::Done;
}

CommandResult getMaterial(const char* meshPath, const char* materialPath) {
    WriterLock reading;  // held until the text is written: the mesh is read on the way
    if (!lockMeshForReading(meshPath, reading)) return importFailed();
    try {
        if (replacesPlainFile(meshPath, materialPath)) return exportInOnePass(meshPath, materialPath);
    } catch (const std::bad_alloc&) {
        // Unwinding has removed the temporary: an existing text keeps its bytes.
        outOfMemoryMessage(materialPath);
        return writeFailed();
    }
    // The mesh is checked whole before a stream or a guarded file is
    // touched; its materials are then read a second time, as the text is
    // written.
    MeshFile mesh;
    if (!loadChecked(mesh, meshPath)) return CommandResult::Failed;
    try {
        return writeText(mesh, meshPath, materialPath);
    } catch (const std::bad_alloc&) {
        // Unwinding has removed the temporary: an existing text keeps its bytes.
        outOfMemoryMessage(materialPath);
        return writeFailed();
    }
}

}  // namespace morv
