// Material assignments whose names are views into bytes held elsewhere (a
// text read whole, or a MaterialSet), laid out flat: a few arrays for any
// number of materials, no allocation per name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/material_set.h"

namespace morv {

struct MaterialView {
    std::int32_t type = 0;
    std::string_view shader;
    std::string_view technique;
    std::size_t firstTexture = 0;  // into MaterialViews::textures
    std::size_t textureCount = 0;
};

// Nodes, levels and materials in set order. Node g's levels are
// [geomFirstLevel[g], geomFirstLevel[g + 1]) with the last running to the
// end of levelFirstMaterial; level i's materials likewise in materials. The
// views are valid while the bytes they were taken from are.
struct MaterialViews {
    std::vector<std::size_t> geomFirstLevel;
    std::vector<std::size_t> levelFirstMaterial;
    std::vector<MaterialView> materials;
    std::vector<std::string_view> textures;

    std::size_t geomCount() const { return geomFirstLevel.size(); }
    std::size_t levelCount(std::size_t geom) const {
        return endOf(geomFirstLevel, geom, levelFirstMaterial.size()) - geomFirstLevel[geom];
    }
    // level is the index among all levels (geomFirstLevel[geom] + its index in the node).
    std::size_t materialCount(std::size_t level) const {
        return endOf(levelFirstMaterial, level, materials.size()) - levelFirstMaterial[level];
    }
    std::string_view texture(const MaterialView& material, std::size_t index) const {
        return textures[material.firstTexture + index];
    }

    void clear() {
        geomFirstLevel.clear();
        levelFirstMaterial.clear();
        materials.clear();
        textures.clear();
    }
    // Appending, as a reader meets the parts: a level joins the last node, a
    // material the last level, a texture the last material.
    void addGeom() { geomFirstLevel.push_back(levelFirstMaterial.size()); }
    void addLevel() { levelFirstMaterial.push_back(materials.size()); }
    MaterialView& addMaterial() {
        MaterialView& material = materials.emplace_back();
        material.firstTexture = textures.size();
        return material;
    }
    void addTexture(std::string_view name) {
        textures.push_back(name);
        ++materials.back().textureCount;
    }

private:
    static std::size_t endOf(const std::vector<std::size_t>& firsts, std::size_t index, std::size_t total) {
        return index + 1 < firsts.size() ? firsts[index + 1] : total;
    }
};

// Views of set's names; valid while set is unchanged.
inline MaterialViews viewsOf(const MaterialSet& set) {
    MaterialViews views;
    for (const GeomNode& geom : set) {
        views.addGeom();
        for (const LodNode& level : geom) {
            views.addLevel();
            for (const Material& material : level) {
                MaterialView& view = views.addMaterial();
                view.type = material.type;
                view.shader = material.shader;
                view.technique = material.technique;
                for (const std::string& texture : material.textures) views.addTexture(texture);
            }
        }
    }
    return views;
}

}  // namespace morv
