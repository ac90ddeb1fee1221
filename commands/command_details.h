// The detail lines on standard error of the commands (printed with
// detailMessage; see messages/detail_texts.h). A line number of 0 means the
// place has no line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morv::detail {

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

// The text's "// FILE:" header names another mesh file than the one it is
// applied to.
std::string exportedFromAnotherMesh(std::size_t line, std::string_view headerPath, std::string_view meshPath);

// The batch commands: a path given that does not exist, a folder that
// cannot be read (reason: the system's), a batch without a mesh, and an
// unusable command line.
inline constexpr const char pathNotFound[] = "no such file or folder";
std::string folderNotRead(std::string_view reason);
inline constexpr const char noMeshFound[] = "no mesh file found";
inline constexpr const char batchUsage[] = "usage: morvMaterials -getMaterials|-applyMaterials [-j N] [--] <path>...";
inline constexpr const char badThreadCount[] = "-j needs a number of threads from 1 to 256";
inline constexpr const char textsFolderMissing[] = "--texts needs a folder";
// An export that found a text there already, which differs from what it would write.
inline constexpr const char editedTextKept[] = "text exists and differs; --force replaces it";
// The strict command line of the commands made for scripts: a word that
// names no option, an option without its value, a value given to a flag.
// Each points to the command's help.
std::string unknownOption(std::string_view word, std::string_view commandWord);
std::string optionNeedsValue(std::string_view option, std::string_view commandWord);
std::string optionTakesNoValue(std::string_view option, std::string_view commandWord);

}  // namespace morv::detail
