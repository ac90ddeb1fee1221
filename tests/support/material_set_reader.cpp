/*
 * Turns material text into an owning MaterialSet by way of views: the reader fills local views,
 * and setOf copies their names out before those locals are destroyed.
 */
#include "tests/support/material_set_reader.h"

#include "model/material_views.h"

namespace morv::testing {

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
