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

// The mesh file's version is not one the tool was written for; it is read
// with the level records of its range (40 bytes below 10, 28 from 10 on).
std::string unexpectedVersion(std::uint32_t version);

// The mesh's primitive type, at offset, is not a triangle list; name is the
// type's name as the standard-output message gives it.
std::string unsupportedPrimitive(std::uint64_t offset, std::uint32_t primitiveType, std::string_view name);

// A mesh with levels of detail whose extension names no supported kind;
// kindName is "CollisionMesh" or empty for an unknown extension.
std::string unsupportedKind(std::string_view kindName);

// A field of the mesh reaches past the end of the file.
std::string corruptMesh(std::string_view field, std::uint64_t offset, std::uint64_t needed, std::uint64_t remaining);

// Memory ran out; the command changed nothing. A constant: nothing to allocate.
const char* outOfMemory();

// A file rewritten in place whose old bytes could not be put back either:
// they are kept in the copy at copyPath.
std::string oldBytesKept(std::string_view copyPath);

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

// The batch commands: a path given that does not exist, a folder that
// cannot be read (reason: the system's), a batch without a mesh, an unusable
// command line, and a group of new meshes whose sync together failed.
inline constexpr const char pathNotFound[] = "no such file or folder";
std::string folderNotRead(std::string_view reason);
inline constexpr const char noMeshFound[] = "no mesh file found";
inline constexpr const char batchUsage[] = "usage: morvMaterials -getMaterials|-applyMaterials [-j N] [--] <path>...";
inline constexpr const char badThreadCount[] = "-j needs a number of threads from 1 to 256";
// The strict command line of the commands made for scripts: a word that
// names no option, an option without its value, a value given to a flag.
// Each points to the command's help.
std::string unknownOption(std::string_view word, std::string_view commandWord);
std::string optionNeedsValue(std::string_view option, std::string_view commandWord);
std::string optionTakesNoValue(std::string_view option, std::string_view commandWord);
inline constexpr const char groupSyncFailed[] = "cannot sync: the new files of its group could not be made durable";

}  // namespace morv::detail
