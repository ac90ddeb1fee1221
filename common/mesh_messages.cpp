/*
 * Turns the notices a mesh read left behind into console output. Both overloads of reported end in
 * report, which hands each notice in order to print, and print picks by kind a fixed text, a
 * detail line or both. The caller's result passes through untouched, so printing never changes
 * whether a read counts as failed. No state is kept here: reporting the same notices twice prints
 * them twice.
 */
#include "common/mesh_messages.h"

#include <array>
#include <string>

#include "messages/console.h"
#include "messages/detail_texts.h"
#include "messages/mesh_details.h"
#include "messages/message_texts.h"

namespace morv {
namespace {

// Direct3D 9 primitive types, for the unsupported-primitive message.
constexpr std::array<const char*, 8> primitiveTypeNames = {
    "NONE", "POINTLIST", "LINELIST", "LINESTRIP", "TRIANGLELIST", "TRIANGLESTRIP", "TRIANGLEFAN", "FORCE_DWORD",
};

// "ERROR! Corrupt mesh file: <field> at offset <o> needs <n> bytes but <r> remain"
std::string corruptMeshMessage(const CursorFailure& failure) {
    return text::corruptMeshPrefix + std::string(failure.field) + " at offset " + std::to_string(failure.offset) +
           " needs " + std::to_string(failure.needed) + " bytes but " + std::to_string(failure.remaining) + " remain";
}

void print(const MeshNotice& notice, const std::string& file) {
    // A detail line needs a file's name; bytes parsed from memory have none.
    const auto detail = [&file](const std::string& what) {
        if (!file.empty()) detailMessage(file, what);
    };
    switch (notice.kind) {
    case MeshNotice::Kind::UnexpectedVersion:
        streamMessage(text::versionWarning);
        detail(detail::unexpectedVersion(notice.value));
        return;
    case MeshNotice::Kind::UnsupportedPrimitive: {
        // The value comes from the mesh, so it is checked against the table before indexing: 4
        // gives TRIANGLELIST, 8 or more gives UNKNOWN.
        const char* name = notice.value < primitiveTypeNames.size() ? primitiveTypeNames[notice.value] : "UNKNOWN";
        const std::string line = text::unsupportedPrimitivePrefix + std::to_string(notice.value) + "]: " + name;
        streamMessage(line.c_str());
        detail(detail::unsupportedPrimitive(notice.offset, notice.value, name));
        return;
    }
    case MeshNotice::Kind::UnsupportedKind: {
        // Going through 32 bits makes a negative kind print as its unsigned form, -1 as
        // 4294967295.
        const auto printed = static_cast<std::uint32_t>(static_cast<std::int32_t>(notice.meshKind));
        const std::string line = text::unsupportedMeshTypePrefix + std::to_string(printed);
        streamMessage(line.c_str());
        detail(detail::unsupportedKind(notice.meshKind == MeshKind::CollisionMesh ? "CollisionMesh" : ""));
        return;
    }
    case MeshNotice::Kind::Unreadable:
        streamMessage(text::fileOpenFailed);
        detailMessage(file, detail::ioFailure(notice.why));
        return;
    case MeshNotice::Kind::CursorFailed:
        if (notice.cursor.unreadable) {
            streamMessage(text::fileOpenFailed);  // the read's reason follows as its own notice
            return;
        }
        streamMessage(corruptMeshMessage(notice.cursor).c_str());
        // Without a place the offset and byte counts still appear in the message above; just the
        // detail line is left out.
        if (notice.placed)
            detail(detail::corruptMesh(notice.cursor.field, notice.cursor.offset, notice.cursor.needed,
                                       notice.cursor.remaining));
        return;
    case MeshNotice::Kind::ReadFailed: detailMessage(file, detail::ioFailure(notice.why)); return;
    }
}

}  // namespace

// In reported(mesh, mesh.load(path)) the load runs before this body, so notices() must be asked
// for here, not earlier, to include what that load found.
bool reported(const MeshFile& mesh, bool succeeded) {
    report(mesh.notices(), mesh.name());
    return succeeded;
}

void report(const std::vector<MeshNotice>& notices, const std::string& file) {
    for (const MeshNotice& notice : notices) print(notice, file);
}

// The true is a filler whose return is dropped; the merge's own result goes back.
MergeResult reported(const MeshFile& mesh, MergeResult result) {
    reported(mesh, true);
    return result;
}

}  // namespace morv
