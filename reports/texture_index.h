// The files under the roots of -checkTextures, read once, so that each
// texture path a mesh names costs one lookup. Paths are compared as the game
// on Windows takes them (either separator, letters in any case by Unicode's
// simple case folding, model/game_path.h) and as Linux and Proton do (exact
// bytes).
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

// The path the game resolves texture to, as a key: the references with the
// same key name one real file. Inside the roots it is the path below the
// root with its letter case folded; outside them the path as written, its
// separators made "/" and its case folded, marked so that it never equals a
// key inside.
std::string realFileKey(std::string_view texture);

// What the lookup of one texture path found.
struct TextureMatch {
    TextureLookup lookup = TextureLookup::Missing;
    // For OtherCase: the files the game could mean, those of the first root
    // that holds the path in any case, by name: each as the path below the
    // root ("/" between the parts) and as the root given and that path (with
    // the system's separator throughout). More than one: ambiguous.
    std::vector<std::string> belowRoot;
    std::vector<std::string> foundAs;
};

class TextureIndex {
public:
    // Adds every file under root and its folders (symbolic links to files
    // count as files; links to folders are not followed), in the order roots
    // are added. notRead is told of each folder that cannot be read, with the
    // system's reason. Returns false, adding nothing, when root is not a
    // folder that can be read.
    bool addRoot(const std::string& root,
                 const std::function<void(const std::string& folder, std::string_view reason)>& notRead);

    // Adds a root whose files are given (the members of an archive): paths
    // below it with "/" between the parts, in the order a folder's walk
    // would meet them. A path that pathBelowRoot would not give is left out.
    // They are found as the root given, "/" and the path, on every system,
    // as the meshes of an archive are named.
    void addFiles(const std::string& root, std::vector<std::string> paths);

    // Looks texture up.
    TextureMatch find(std::string_view texture) const;

private:
    struct File {
        std::size_t root;
        std::string path;  // below the root, "/" between the parts
    };
    std::vector<std::string> roots_;
    std::vector<bool> archiveRoots_;                            // by root: its files are an archive's members
    std::unordered_map<std::string, std::vector<File>> files_;  // by realFileKey of the path
};

}  // namespace morv
