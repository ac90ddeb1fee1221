// Compares two MaterialSets node by node, naming the first place they differ.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/material_set.h"

namespace morv::testing {

// Walks two MaterialSets in step by geom, level and material, and reports differences as non-fatal
// test failures. A difference in shape ends the walk, while a difference in a field lets it go on,
// so one run can show several wrong fields. NamesAndTypes leaves out the two trailer arrays, which
// suits sets that came from text.
enum class Compare { NamesAndTypes, AllFields };

// Returns the number of materials compared.
inline std::size_t expectSameMaterials(const MaterialSet& actual, const MaterialSet& expected,
                                       Compare what = Compare::AllFields) {
    std::size_t compared = 0;
    EXPECT_EQ(actual.size(), expected.size());
    // EXPECT_EQ does not leave the function, so the sizes are tested again: the loops run to
    // expected's sizes and would index past the end of a shorter actual.
    if (actual.size() != expected.size()) return compared;
    for (std::size_t g = 0; g < expected.size(); ++g) {
        EXPECT_EQ(actual[g].size(), expected[g].size()) << "geom " << g;
        if (actual[g].size() != expected[g].size()) return compared;
        for (std::size_t l = 0; l < expected[g].size(); ++l) {
            EXPECT_EQ(actual[g][l].size(), expected[g][l].size()) << "geom " << g << " lod " << l;
            if (actual[g][l].size() != expected[g][l].size()) return compared;
            for (std::size_t m = 0; m < expected[g][l].size(); ++m) {
                SCOPED_TRACE("geom " + std::to_string(g) + " lod " + std::to_string(l) + " material " +
                             std::to_string(m));
                const Material& a = actual[g][l][m];
                const Material& e = expected[g][l][m];
                EXPECT_EQ(a.type, e.type);
                EXPECT_EQ(a.shader, e.shader);
                EXPECT_EQ(a.technique, e.technique);
                EXPECT_EQ(a.textures, e.textures);
                if (what == Compare::AllFields) {
                    EXPECT_EQ(a.trailerWords, e.trailerWords);
                    EXPECT_EQ(a.extraTrailerWords, e.extraTrailerWords);
                }
                // Counts a material whether or not its fields matched.
                ++compared;
            }
        }
    }
    return compared;
}

}  // namespace morv::testing
