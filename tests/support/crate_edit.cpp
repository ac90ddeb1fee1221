/*
 * Builds the crate example before and after a shader rename, exports the renamed mesh's material
 * text through the tool and keeps all three results for later callers; the text helpers make a
 * similar edit without building a mesh.
 */
#include "tests/support/crate_edit.h"

#include <stdexcept>

#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv::testing {

const CrateEdit& crateEdit() {
    static const CrateEdit edit = [] {
        CrateEdit made;
        MeshDesc desc = crateExample();
        made.mesh = buildMesh(desc).bytes;
        // The first mesh is already built, so the change reaches only the second one and the text
        // exported from it.
        desc.geoms[0].levels[0].materials[0].shader += "_edited";
        made.editedMesh = buildMesh(desc).bytes;
        TempDir scratch;
        const std::string edited = scratch.file("edited.staticMesh");
        writeBytes(edited, made.editedMesh);
        made.text = exportOf(edited);
        return made;
    }();
    return edit;
}

std::string withFirstShaderEdited(std::string text) {
    const std::string field = "Shader: ";
    const std::size_t at = text.find(field);
    if (at == std::string::npos) throw std::runtime_error("a text without a shader");
    // "Shader: stone" becomes "Shader: edited_stone"; later shaders keep their names.
    return text.insert(at + field.size(), "edited_");
}

void editFirstShader(const std::string& path) { writeText(path, withFirstShaderEdited(readText(path))); }

std::vector<std::uint8_t> exportOf(const std::string& meshPath) {
    TempDir scratch;
    const std::string text = scratch.file("export.txt");
    // 255 is the exit code of an export that worked; any other, 0 included, throws.
    if (runTool({"-getMaterial", meshPath, text}).exitCode != 255) throw std::runtime_error("no export of " + meshPath);
    return readBytes(text);
}

}  // namespace morv::testing
