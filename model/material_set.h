// The material assignments of a mesh, as they pass between a mesh file and a
// material text file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace morv {

// One material. Names are 8-bit byte strings that never hold a NUL byte.
// trailerWords and extraTrailerWords only carry a mesh file's own words
// through a rewrite; the text side never fills them.
struct Material {
    std::int32_t type = 0;
    std::string shader;
    std::string technique;
    std::vector<std::string> textures;
    std::array<std::uint32_t, 6> trailerWords{};
    std::array<std::uint32_t, 6> extraTrailerWords{};
};

using LodNode = std::vector<Material>;      // the materials of one level of detail
using GeomNode = std::vector<LodNode>;      // the levels of detail of one geometry node
using MaterialSet = std::vector<GeomNode>;  // the geometry nodes, in mesh file order

}  // namespace morv
