// One edit to apply, built once: the crate example's mesh, a text that
// renames its first shader, and the mesh that applying the text gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morv::testing {

struct CrateEdit {
    std::vector<std::uint8_t> mesh;
    std::vector<std::uint8_t> text;
    std::vector<std::uint8_t> editedMesh;
};

const CrateEdit& crateEdit();

// The edit the batch tests make of an exported text: "edited_" before the
// name of its first shader. Throws std::runtime_error for a text without one.
std::string withFirstShaderEdited(std::string text);
// The same edit of the text file at path, in place.
void editFirstShader(const std::string& path);

// What -getMaterial writes for the mesh at meshPath, found by running it
// into a scratch folder (the text's first line names the mesh path).
std::vector<std::uint8_t> exportOf(const std::string& meshPath);

}  // namespace morv::testing
