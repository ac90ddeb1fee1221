// Writes a MaterialSet as material text: a three-line comment header with the
// mesh path, then per geometry node a "geom<g>" line, per level a " lod<l>"
// line and an empty line, and per material its "  Shader: ", "  Technique: ",
// "  Type: " and "   Texture: " lines and an empty line.
#pragma once

#include <cstdio>

#include "model/material_set.h"

namespace morv {

// Writes the text for set to stream (opened in text mode, so line ends are
// the platform's). Names and the path are written byte for byte. It neither
// opens nor closes stream and reports no write failure: the caller checks the
// stream's error state.
void writeMaterialText(std::FILE* stream, const char* meshPath, const MaterialSet& set);

}  // namespace morv
