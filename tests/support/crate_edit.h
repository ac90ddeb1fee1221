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

// What -getMaterial writes for the mesh at meshPath, found by running it
// into a scratch folder (the text's first line names the mesh path).
std::vector<std::uint8_t> exportOf(const std::string& meshPath);

}  // namespace morv::testing
