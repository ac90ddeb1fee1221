// Reads material text back into a MaterialSet. The reader is line based and
// lenient: it goes by six keywords at the start of a line ("geom", "lod",
// "Shader:", "Technique:", "Type:", "Texture:"; any letter case, any leading
// blanks, followed by anything), passes over every other line, and accepts
// CR LF, LF and CR line ends. Lines of any length are read.
#pragma once

#include <cstdio>

#include "io/file_buffer.h"
#include "model/material_set.h"

namespace morv {

// Reads the file at path whole (binary mode) and builds set from its lines.
// Returns 0 when the file was read whole; set then holds what its lines
// describe, and whatever it held before is gone.
// Returns -1 after printing "ERROR! FILE OPEN FAILED!" when the file cannot
// be opened, is empty, or cannot be read whole; set is untouched.
// Throws std::bad_alloc when no memory is to be had; set is then undefined.
int readMaterialText(const char* path, MaterialSet& set);

// The same for an open stream, read from where it stands to its end (a pipe
// or terminal as well as a file); the stream is not closed.
int readMaterialText(std::FILE* stream, MaterialSet& set);

// Builds set from text already in memory; the rules of readMaterialText.
void parseMaterialText(const FileBuffer& text, MaterialSet& set);

}  // namespace morv
