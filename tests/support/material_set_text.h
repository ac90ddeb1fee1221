// The material text read into a MaterialSet, each name copied, and written
// from one, for tests and fuzzers that compare whole sets; the tool itself
// reads views (materialtext/material_text_reader.h) and writes as it walks
// a mesh (materialtext/material_text_writer.h).
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

#include "materialtext/material_text_reader.h"
#include "materialtext/material_text_writer.h"
#include "model/material_set.h"
#include "model/material_views.h"

namespace morv::testing {

// readMaterialText into set: true when the file was read, set then replaced;
// false after the reader's messages, set untouched.
bool readMaterialSet(const char* path, MaterialSet& set);

// The set that text describes; origin and reportAs as parseMaterialText.
MaterialSet parseMaterialSet(const FileBuffer& text, TextOrigin* origin = nullptr,
                             std::optional<std::string_view> reportAs = std::nullopt);

// The set the views describe, with a string per name.
MaterialSet setOf(const MaterialViews& views);

// Writes the whole text for set to stream, through MaterialTextWriter,
// its chunks written as writes says.
void writeMaterialSet(std::FILE* stream, const char* meshPath, const MaterialSet& set,
                      MaterialTextWriter::Writes writes = MaterialTextWriter::Writes::InLine);

}  // namespace morv::testing
