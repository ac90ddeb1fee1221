/*
 * Checks a material text against a mesh and lists the values that applying it would change. The
 * text is read first, and a text that cannot be read ends the command before the mesh is looked
 * at. MeshFile::checkMaterials then reports each difference through a listener, which turns it
 * into a line and stores it. The lines are printed only when the whole check succeeded.
 */
#include "commands/check_material.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "commands/text_details.h"
#include "materialtext/material_text_reader.h"
#include "mesh/mesh_file.h"
#include "messages/console.h"
#include "messages/message_texts.h"

namespace morv {
namespace {

// A name as the change list shows it: in double quotes, so that blanks at
// either end show, with quotes, backslashes and control bytes escaped so
// that every change stays on one line.
std::string quotedName(std::string_view name) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes.
        // As unsigned they go through unchanged, which keeps UTF-8 names readable.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append(1, '\\').append(1, c);
        } else if (byte < 0x20 || byte == 0x7F) {
            // The two halves of the byte become two hex digits: a tab, 0x09, is written as \x09.
            out.append("\\x").append(1, digits[byte >> 4]).append(1, digits[byte & 0xF]);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

const char* fieldName(MaterialField field) {
    switch (field) {
    case MaterialField::Shader: return "shader";
    case MaterialField::Technique: return "technique";
    case MaterialField::Type: return "type";
    case MaterialField::Texture: return "texture";
    }
    return "";
}

std::string lineFor(const ValueChange& change) {
    std::string field = fieldName(change.field);
    // Tells the textures of one material apart, as in "texture 0" and "texture 1".
    if (change.field == MaterialField::Texture) field.append(" ").append(std::to_string(change.texture));
    const bool isType = change.field == MaterialField::Type;
    const std::string before = isType ? std::to_string(change.typeBefore) : quotedName(change.before);
    const std::string after = isType ? std::to_string(change.typeAfter) : quotedName(change.after);
    const std::string geom = std::to_string(change.place.geom);
    const std::string level = std::to_string(change.place.level);
    const std::string material = std::to_string(change.place.material);
    // Measures first, with no buffer, since the names set the length; the second call must get the
    // same arguments.
    const int length = std::snprintf(nullptr, 0, text::checkChange, geom.c_str(), level.c_str(), material.c_str(),
                                     field.c_str(), before.c_str(), after.c_str());
    // Room for the terminating zero that snprintf writes, dropped again by pop_back.
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(line.data(), line.size(), text::checkChange, geom.c_str(), level.c_str(), material.c_str(),
                  field.c_str(), before.c_str(), after.c_str());
    line.pop_back();
    return line;
}

// The change lines are printed only once the whole text has been found to
// fit, so they are collected first.
void printChanges(const std::vector<std::string>& changes) {
    // Passed through "%s" because a name may hold a percent sign, which must not be taken as a
    // format.
    for (const std::string& line : changes) formattedMessage("%s", line.c_str());
    const std::string count = std::to_string(changes.size());
    // Only a count of 1 takes the singular; an empty list reads "0 changes".
    formattedMessage(text::checkSummary, count.c_str(), changes.size() == 1 ? "change" : "changes");
    std::fflush(stdout);
}

}  // namespace

CommandResult checkMaterial(const char* meshPath, const char* materialPath) {
    // Both finding changes and finding none count as Done; callers that need to tell them apart
    // use checkMaterialOutcome.
    return checkMaterialOutcome(meshPath, materialPath) == CheckOutcome::Unusable ? CommandResult::Failed
                                                                                   : CommandResult::Done;
}

CheckOutcome checkMaterialOutcome(const char* meshPath, const char* materialPath) {
    MaterialSet set;
    TextOrigin origin;
    try {
        if (readTextOf(materialPath, set, origin) != 0) {
            streamMessage(text::unableToReadMaterialText);
            return CheckOutcome::Unusable;
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory ends with the same closing message as an unreadable text, after a
        // detail naming the file being worked on.
        outOfMemoryMessage(materialPath);
        streamMessage(text::unableToReadMaterialText);
        return CheckOutcome::Unusable;
    }
    // Only a note: a text exported from another mesh is still checked.
    noteTextOfAnotherMesh(materialPath, origin, meshPath);
    try {
        MeshFile mesh;
        std::vector<std::string> changes;
        MergeListener listener = countDetails(materialPath, origin);
        // The listener keeps a reference to changes, so the vector must outlive the checkMaterials
        // call.
        listener.valueChanges = [&changes](const ValueChange& change) { changes.push_back(lineFor(change)); };
        // On failure the lines gathered so far are dropped, so no partial list is shown.
        if (mesh.checkMaterials(meshPath, set, listener) != 0) {
            streamMessage(text::unableToUpdateMeshFile);
            return CheckOutcome::Unusable;
        }
        printChanges(changes);
        // Read only after a successful check, and it decides the outcome instead of the number of
        // lines.
        return mesh.textChangesNothing ? CheckOutcome::ChangesNothing : CheckOutcome::WouldChange;
    } catch (const std::bad_alloc&) {
        outOfMemoryMessage(meshPath);
        streamMessage(text::unableToUpdateMeshFile);
        return CheckOutcome::Unusable;
    }
}

}  // namespace morv
