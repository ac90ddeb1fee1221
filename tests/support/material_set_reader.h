// The material text read into a MaterialSet, each name copied, for tests and
// fuzzers that compare whole sets; the tool itself reads views
// (materialtext/material_text_reader.h).
#pragma once

#include <optional>
#include <string_view>

#include "materialtext/material_text_reader.h"
#include "model/material_set.h"

namespace morv::testing {

// readMaterialText into set: true when the file was read, set then replaced;
// false after the reader's messages, set untouched.
bool readMaterialSet(const char* path, MaterialSet& set);

// The set that text describes; origin and reportAs as parseMaterialText.
MaterialSet parseMaterialSet(const FileBuffer& text, TextOrigin* origin = nullptr,
                             std::optional<std::string_view> reportAs = std::nullopt);

}  // namespace morv::testing
