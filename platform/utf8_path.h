// Paths are UTF-8 bytes everywhere in the tool, on every system (the
// Windows build runs with the UTF-8 code page); std::filesystem holds wide
// characters on Windows. The one conversion between the two.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace morv {

// The filesystem path of the UTF-8 bytes.
std::filesystem::path pathFromBytes(std::string_view bytes);

// The UTF-8 bytes of path.
std::string bytesOfPath(const std::filesystem::path& path);

}  // namespace morv
