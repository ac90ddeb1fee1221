// A material text as it is merged while it streams: its structure, counted
// ahead in a first pass (a few numbers per level, none per material), and
// one material at a time, whose names are views held by the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace morv {

// Node g's levels are [geomFirstLevel[g], geomFirstLevel[g + 1]) of
// levelMaterials (the last running to its end); each holds its level's
// number of materials.
struct MaterialCounts {
    std::vector<std::size_t> geomFirstLevel;
    std::vector<std::size_t> levelMaterials;

    std::size_t geomCount() const { return geomFirstLevel.size(); }
    std::size_t levelCount(std::size_t geom) const {
        const std::size_t end = geom + 1 < geomFirstLevel.size() ? geomFirstLevel[geom + 1] : levelMaterials.size();
        return end - geomFirstLevel[geom];
    }
    // level is the index among all levels (geomFirstLevel[geom] + its index in the node).
    std::size_t materialCount(std::size_t level) const { return levelMaterials[level]; }
};

// One material of the text; the views are valid until the reader moves on.
struct TextMaterial {
    std::int32_t type = 0;
    std::string_view shader;
    std::string_view technique;
    std::vector<std::string_view> textures;
    std::size_t line = 0;  // of its "Shader:" line, from 1
};

}  // namespace morv
