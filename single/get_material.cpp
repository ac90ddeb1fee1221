#include "single/get_material.h"

#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/archive_source.h"
#include "common/command_details.h"
#include "common/mesh_messages.h"
#include "common/mesh_read_lock.h"
#include "materialtext/material_text_writer.h"
#include "mesh/mesh_file.h"
#include "messages/console.h"
#include "messages/detail_texts.h"
#include "messages/message_texts.h"
#include "messages/printable_name.h"
#include "platform/path_parts.h"
#include "platform/platform.h"
#include "safewrite/output_target.h"
#include "single/mesh_overwrite_guard.h"
#include "single/text_comparison.h"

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

// A text file to replace that is no mesh: the mesh is read once, its text
// written into the temporary as its materials are read. The temporary goes
// again when the mesh turns out bad, so the text is touched only by a whole
// one, as on the route that checks the mesh first.
// check is what the path holds, looked at once for both routes.
bool replacesPlainFile(const char* materialPath, const OverwriteCheck& check) {
    if (namesStandardStream(materialPath)) return false;
    int descriptor = 0;
    if (platform::classifyOutputPath(materialPath, descriptor) != platform::OutputPath::File) return false;
    return check.verdict == OverwriteCheck::Verdict::Clear;
}

// Loads meshPath with its material section checked whole. Returns false
// after the loader's message and "ERROR! Unable to import mesh!".
bool loadChecked(MeshFile& mesh, const char* meshPath) {
    if (reported(mesh, mesh.load(meshPath, MeshFile::Materials::CheckOnly))) return true;
    importFailed();
    return false;
}

// What running out of memory fails: the read of the mesh (its message
// names the mesh) or the write of the text (it names the text).
enum class Stage { Reading, Writing };

// Delivers the text written into target.
CommandResult committed(OutputTarget& target, const char* materialPath) {
    if (!target.commit(Durability::Unsynced)) return writeFailed(materialPath, detail::ioFailure(target.failure()));
    return CommandResult::Done;
}

// A text file to replace that is no mesh: the mesh is read once, its text
// written into the temporary as its materials are read.
CommandResult exportInOnePass(const char* meshPath, const char* materialPath, OutputTarget& target, Stage& stage) {
    if (!target.open(materialPath)) {
        // The mesh's own verdict first: a bad mesh is reported as such, as
        // when it is checked first.
        MeshFile mesh;
        stage = Stage::Reading;
        if (!loadChecked(mesh, meshPath)) return CommandResult::Failed;
        stage = Stage::Writing;
        return writeFailed(materialPath, detail::ioFailure(target.failure()));
    }
    {
        MeshFile mesh;
        MaterialTextWriter out(target.stream(), meshPath, MaterialTextWriter::Writes::InBackground);
        TextSink sink(out);
        stage = Stage::Reading;
        if (!reported(mesh, mesh.loadUpToMaterials(meshPath)) || !reported(mesh, mesh.loadMaterials(sink)))
            return importFailed();
        stage = Stage::Writing;
    }
    return committed(target, materialPath);
}

// True when materialPath is a file that holds exactly the text the export
// would write: it is then left as it is (its blocks and times kept), after
// the mesh's warnings. The path is looked up once, and the mesh's section
// walked once, the text compared as it is made. False otherwise, with
// nothing printed: the export then goes on as for any file, a bad mesh
// reported by its own read.
bool sameTextThere(const char* meshPath, const char* materialPath) {
    if (namesStandardStream(materialPath)) return false;
    platform::NativeFile file = platform::openRegularFile(materialPath);
    if (!file.isOpen()) return false;
    MeshFile mesh;
    if (!mesh.loadUpToMaterials(meshPath)) return false;
    const std::vector<MeshNotice> warnings = mesh.notices();
    TextComparison comparison(std::move(file));
    {
        MaterialTextWriter out([&comparison](std::string_view piece) { comparison.take(piece); }, meshPath);
        TextSink sink(out);
        if (!mesh.loadMaterials(sink)) return false;
    }
    if (!comparison.same()) return false;
    report(warnings, mesh.name());
    return true;
}

// "-", or a path that names this process's standard output.
bool namesOwnStandardOutput(const char* materialPath) {
    if (namesStandardStream(materialPath)) return true;
    int descriptor = -1;
    return platform::classifyOutputPath(materialPath, descriptor) == platform::OutputPath::OwnDescriptor &&
           descriptor == 1;
}

// Failed, after its messages, when writing materialPath would write over a
// mesh or the path cannot be looked at (check); Done when it may be written.
CommandResult refusedTarget(const char* materialPath, const OverwriteCheck& check) {
    switch (check.verdict) {
    case OverwriteCheck::Verdict::Clear: return CommandResult::Done;
    case OverwriteCheck::Verdict::Mesh:
        streamMessage((text::wouldOverwriteMeshPrefix + printableName(materialPath)).c_str());
        return writeFailed(materialPath, detail::wouldOverwriteMesh());
    case OverwriteCheck::Verdict::NotLookedAt: break;
    }
    return writeFailed(materialPath, detail::materialFileNotLookedAt(platform::systemErrorText(check.systemCode)));
}

// Any other target (a stream, a path that may name a mesh): the mesh is
// checked whole before the target is touched; its materials are then read a
// second time, as the text is written.
CommandResult exportChecked(const char* meshPath, const char* materialPath, const OverwriteCheck& check,
                            OutputTarget& target, Stage& stage) {
    MeshFile mesh;
    stage = Stage::Reading;
    if (!loadChecked(mesh, meshPath)) return CommandResult::Failed;
    stage = Stage::Writing;
    if (const CommandResult refused = refusedTarget(materialPath, check); refused != CommandResult::Done)
        return refused;
    // "-" (or /dev/stdout, /dev/fd/1, /proc/self/fd/1) with standard output
    // closed as the tool started: the text would go to the null device that
    // stands in its place.
    if (namesOwnStandardOutput(materialPath) && platform::standardOutputClosedAtStart())
        return writeFailed(materialPath, detail::standardOutputClosed);
    if (!target.open(materialPath)) return writeFailed(materialPath, detail::ioFailure(target.failure()));
    if (!writeMaterials(mesh, target.stream(), meshPath)) return importFailed();
    return committed(target, materialPath);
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

CommandResult materialTextOf(const ArchiveMemberRef& member, const std::string& meshName, std::string& text) {
    text.clear();
    try {
        MemberBytes bytes;
        if (!bytes.open(*member.archive, member.index, meshName)) return importFailed();
        MeshFile mesh;
        const MeshKind kind = meshKindFromPath(member.archive->directory.members[member.index].name.c_str());
        MaterialTextWriter out(text, meshName.c_str());
        TextSink sink(out);
        if (reported(mesh, mesh.parseWith(kind, meshName, bytes.source(), sink))) return CommandResult::Done;
        bytes.reportReadFailure(meshName);
    } catch (const std::bad_alloc&) {
        text = {};
        outOfMemoryMessage(meshName);
        return importFailed();
    }
    text.clear();
    return importFailed();
}

CommandResult writeMaterialTextFile(const std::string& text, const char* materialPath) {
    try {
        ReplacementFile file;
        if (!file.begin(materialPath, ReplacementFile::Mode::Text))
            return writeFailed(materialPath, detail::ioFailure(file.failure()));
        if (!platform::writeStream(file.stream(), text.data(), text.size()))
            return writeFailed(materialPath, detail::ioFailure({IoStep::Write, platform::lastSystemError()}));
        if (!file.commit(ReplacementFile::Durability::Unsynced))
            return writeFailed(materialPath, detail::ioFailure(file.failure()));
    } catch (const std::bad_alloc&) {
        outOfMemoryMessage(materialPath);
        return writeFailed();
    }
    return CommandResult::Done;
}

CommandResult getMaterial(const char* meshPath, const char* materialPath) {
    WriterLock reading;  // held until the text is written: the mesh is read on the way
    if (!lockMeshForReading(meshPath, reading)) return importFailed();
    Stage stage = Stage::Writing;
    try {
        stage = Stage::Reading;
        if (sameTextThere(meshPath, materialPath)) return CommandResult::Done;
        stage = Stage::Writing;
        OutputTarget target;
        const OverwriteCheck check = checkOverwrite(meshPath, materialPath);
        if (replacesPlainFile(materialPath, check)) return exportInOnePass(meshPath, materialPath, target, stage);
        return exportChecked(meshPath, materialPath, check, target, stage);
    } catch (const std::bad_alloc&) {
        // Unwinding has removed the temporary: an existing text keeps its bytes.
        if (stage == Stage::Reading) {
            outOfMemoryMessage(meshPath);
            return importFailed();
        }
        outOfMemoryMessage(materialPath);
        return writeFailed();
    }
}

}  // namespace morv
