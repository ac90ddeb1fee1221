// The keywords of material text, spelled as the writer writes them: the one
// table the writer and the reader both use. The reader takes them in any
// letter case, after any blanks.
#pragma once

#include <cstddef>
#include <string_view>

namespace morv::keyword {

inline constexpr std::string_view geom = "geom";
inline constexpr std::string_view lod = "lod";
inline constexpr std::string_view shader = "Shader:";
inline constexpr std::string_view technique = "Technique:";
inline constexpr std::string_view type = "Type:";
inline constexpr std::string_view texture = "Texture:";

// The keywords that a value follows on their line, in the order the reader tries them.
inline constexpr std::string_view withValue[] = {shader, technique, type, texture};
inline constexpr std::size_t longest = technique.size();

// The header's first line, as the writer leads it before the mesh's path,
// and as the reader takes it (the space optional).
inline constexpr std::string_view writtenHeader = "// FILE: ";
inline constexpr std::string_view header = writtenHeader.substr(0, writtenHeader.size() - 1);
// A line that begins as the header's lines do is a comment.
inline constexpr std::string_view comment = "//";

// How far the writer indents each line under its geometry node's.
inline constexpr std::string_view lodIndent = " ";
inline constexpr std::string_view materialIndent = "  ";
inline constexpr std::string_view textureIndent = "   ";

}  // namespace morv::keyword
