// Every text of the detail lines on standard error, in one place. They are
// printed with detailMessage as "morvMaterials: <file>: <text>" and are for
// people: unlike the fixed texts on standard output (message_texts.h) they
// may be reworded. A line number of 0 means the place has no line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/io_failure.h"

namespace morv::detail {

// Why a file could not be read or written, with the system's reason where
// there is one: "cannot open: No such file or directory".
std::string ioFailure(const IoFailure& failure);

// An export whose material path names a mesh file.
std::string wouldOverwriteMesh();

// The structure of the text differs from the mesh's. geom, level and
// material count from 0; line is where that node or level starts in the text.
std::string geomCountDiffers(std::size_t line, std::size_t inText, std::size_t inMesh);
std::string levelCountDiffers(std::size_t line, std::size_t geom, std::size_t inText, std::size_t inMesh);
std::string materialCountDiffers(std::size_t line, std::size_t geom, std::size_t level, std::size_t inText,
                                 std::size_t inMesh);
// A material's texture count differs; line is its "Shader:" line.
std::string textureCountDiffers(std::size_t line, std::size_t geom, std::size_t level, std::size_t material,
                                std::size_t inText, std::size_t inMesh);

// A "Type:" line whose value has no digits; value is what follows the keyword.
std::string typeNotANumber(std::size_t line, std::string_view value);

enum class Misspelling {
    NoColon,      // "Shader plain.fx"
    BlankBeforeColon,  // "Texture : a.dds"
    LettersAdded,      // "Textures: a.dds"
};
// A line that looks like a misspelt keyword and is passed over. written is
// the line's first word as typed (with the colon, if any); keyword is the
// keyword it resembles, such as "Texture:".
std::string misspeltKeyword(std::size_t line, Misspelling kind, std::string_view written, std::string_view keyword);

// The text's "// FILE:" header names another mesh file than the one it is
// applied to.
std::string exportedFromAnotherMesh(std::size_t line, std::string_view headerPath, std::string_view meshPath);

}  // namespace morv::detail
