/*
 * Converts between material text and MaterialSet in both directions. Reading goes through
 * MaterialViews, which setOf copies into nested vectors of owned strings; writing walks the set
 * and feeds MaterialTextWriter one item at a time.
 */
#include "tests/support/material_set_text.h"

#include "materialtext/material_text_writer.h"
#include "model/material_views.h"

namespace morv::testing {

MaterialSet setOf(const MaterialViews& views) {
    MaterialSet set(views.geomCount());
    // The views keep levels and materials in flat lists across the whole mesh, so these indexes
    // are not reset per geom: with geoms of 2 and 1 levels, the second geom's level is number 2.
    std::size_t level = 0;
    std::size_t material = 0;
    for (GeomNode& geom : set) {
        geom.resize(views.levelCount(static_cast<std::size_t>(&geom - set.data())));
        for (LodNode& lod : geom) {
            lod.resize(views.materialCount(level++));
            for (Material& to : lod) {
                const MaterialView& from = views.materials[material++];
                // The trailer words are not filled here and keep Material's defaults.
                to.type = from.type;
                to.shader = from.shader;
                to.technique = from.technique;
                to.textures.reserve(from.textureCount);
                for (std::size_t t = 0; t < from.textureCount; ++t) to.textures.emplace_back(views.texture(from, t));
            }
        }
    }
    return set;
}

void writeMaterialSet(std::FILE* stream, const char* meshPath, const MaterialSet& set,
                      MaterialTextWriter::Writes writes) {
    MaterialTextWriter out(stream, meshPath, writes);
    for (const GeomNode& geom : set) {
        out.geom();
        for (const LodNode& level : geom) {
            out.lod();
            for (const Material& material : level) {
                // Shader, technique, type and textures go out in this order, between the lod call
                // and endMaterial.
                out.shader(material.shader);
                out.technique(material.technique);
                out.type(material.type);
                for (const std::string& texture : material.textures) out.texture(texture);
                out.endMaterial();
            }
        }
    }
}

bool readMaterialSet(const char* path, MaterialSet& set) {
    MaterialText text;
    TextOrigin origin;
    if (!readMaterialText(path, text, origin)) return false;
    set = setOf(text.views);
    return true;
}

MaterialSet parseMaterialSet(const FileBuffer& text, TextOrigin* origin, std::optional<std::string_view> reportAs) {
    MaterialViews views;
    parseMaterialText(text, views, origin, reportAs);
    return setOf(views);
}

}  // namespace morv::testing
