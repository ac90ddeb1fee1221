// -checkTextures --format html: the page's data (report_page.h) made from
// the grouped problems.
#pragma once

#include <cstddef>
#include <string>

#include "reports/texture_tally.h"

namespace morv {

// Appends the data of the texture page: {"summary": {meshesRead,
// meshesNotRead, references, paths, found, caseMismatches, missing,
// outside, emptySlots}, "meshes": [the meshes that hold a problem, in walk order],
// "problems": [[status, [spelling...], [found as...], ambiguous,
// [[mesh, spelling, geom, lod, material, index]...]]...]}: the problems in
// the order first met, as arrays (a mod may have a hundred thousand of
// them), each reference's mesh an index into "meshes" and its spelling into
// its problem's spellings; names by appendPageJsonString.
void appendTexturePageData(std::string& out, const TextureTally& tally, std::size_t meshesRead,
                           std::size_t meshesNotRead);

}  // namespace morv
