// The files under the roots of -checkTextures, read once, so that each
// texture path a mesh names costs one lookup. Paths are compared as the game
// on Windows takes them (either separator, ASCII letters in any case) and
// as Linux and Proton do (exact bytes).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morv {

enum class TextureLookup {
    Found,         // a file of exactly this path is under a root
    OtherCase,     // only files whose path differs in letter case
    Missing,       // under no root
    OutsideRoots,  // absolute, or leaves its root through ".."; not looked up
};

// A texture path as a path below a root: separators made "/", empty and "."
// parts dropped, ".." taking the part before it. Nothing when the path is
// absolute (a leading separator or a drive "C:") or a ".." leaves the root.
std::optional<std::string> pathBelowRoot(std::string_view texture);

class TextureIndex {
public:
    // Adds every file under root and its folders (symbolic links to files
    // count as files; links to folders are not followed), in the order roots
    // are added. notRead is told of each folder that cannot be read, with the
    // system's reason. Returns false, adding nothing, when root is not a
    // folder that can be read.
    bool addRoot(const std::string& root,
                 const std::function<void(const std::string& folder, std::string_view reason)>& notRead);

    // Looks texture up. For OtherCase, found is set to the file met first
    // (by root, then by name), as the root given and the path below it.
    TextureLookup find(std::string_view texture, std::string& found) const;

private:
    struct File {
        std::size_t root;
        std::string path;  // below the root, "/" between the parts
    };
    std::vector<std::string> roots_;
    std::unordered_map<std::string, std::vector<File>> files_;  // by the path with ASCII letters in lower case
};

}  // namespace morv
