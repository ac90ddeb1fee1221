#include "mesh/mesh_file.h"

namespace morv {

int MeshFile::extractMaterials(const char* path, MaterialSet& set) {
    if (load(path) != 0) return -1;
    // The MeshFile serves this one hand-out, so its names are moved rather
    // than copied; set ends with the mesh's structure whatever it held.
    set.resize(materials.size());
    for (std::size_t g = 0; g < materials.size(); ++g) {
        set[g].resize(materials[g].size());
        for (std::size_t l = 0; l < materials[g].size(); ++l) {
            LodNode& from = materials[g][l];
            LodNode& to = set[g][l];
            to.resize(from.size());
            for (std::size_t m = 0; m < from.size(); ++m) {
                to[m].shader = std::move(from[m].shader);
                to[m].technique = std::move(from[m].technique);
                to[m].type = from[m].type;
                to[m].textures = std::move(from[m].textures);
            }
        }
    }
    return 0;
}

}  // namespace morv
