#include "reports/texture_index.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/command_details.h"
#include "model/ascii.h"
#include "model/game_path.h"
#include "platform/platform.h"
#include "platform/utf8_path.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

// Letter case as the game's file system ignores it: Unicode's simple case
// folding (a name that is not UTF-8 folds its ASCII letters only).
std::string foldedCase(std::string_view path) { return foldedKey(path, Separators::Distinct); }

// Marks a key outside the roots: no path below a root begins with a NUL.
constexpr char outsideMark = '\0';

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool hasDrive(std::string_view texture) {
    return texture.size() >= 2 && texture[1] == ':' && asciiLower(static_cast<unsigned char>(texture[0])) >= 'a' &&
           asciiLower(static_cast<unsigned char>(texture[0])) <= 'z';
}

struct Entry {
    std::string name;  // below the root
    fs::path path;
};

// Hands the files of folder and of the folders below it to add, each
// folder's files by name, then its folders by name; notRead is told of each
// folder that cannot be read to its end (what was read is still used).
void readFolder(const fs::path& folder, const std::string& below,
                const std::function<void(const std::string&, std::string_view)>& notRead,
                const std::function<void(std::string)>& add) {
    std::vector<std::string> files;
    std::vector<Entry> folders;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::string name = below + bytesOfPath(entry.path().filename());
        std::error_code ignored;
        if (entry.is_symlink(ignored)) {
            if (entry.is_regular_file(ignored)) files.push_back(std::move(name));
        } else if (entry.is_directory(ignored)) {
            folders.push_back({std::move(name), entry.path()});
        } else {
            files.push_back(std::move(name));
        }
    }
    if (error) notRead(bytesOfPath(folder), detail::folderNotRead(error.message()));
    std::sort(files.begin(), files.end());
    for (std::string& file : files) add(std::move(file));
    files = {};
    std::sort(folders.begin(), folders.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& sub : folders) readFolder(sub.path, sub.name + "/", notRead, add);
}

// The root and the path below it, with the system's separator throughout
// (on Windows either separator of the root is one).
std::string foundAsPath(const std::string& root, const std::string& below) {
    constexpr auto separator = static_cast<char>(fs::path::preferred_separator);
    std::string found = root;
    if (!found.empty() && !platform::isPathSeparator(found.back())) found += separator;
    found += below;
    for (char& c : found)
        if (platform::isPathSeparator(c)) c = separator;
    return found;
}

}  // namespace

std::optional<std::string> pathBelowRoot(std::string_view texture) {
    if (!texture.empty() && isSeparator(texture.front())) return std::nullopt;
    if (hasDrive(texture)) return std::nullopt;
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= texture.size()) {
        std::size_t end = start;
        while (end < texture.size() && !isSeparator(texture[end])) ++end;
        const std::string_view part = texture.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string path;
    for (const std::string_view part : parts) {
        if (!path.empty()) path += '/';
        path.append(part);
    }
    return path;
}

std::string realFileKey(std::string_view texture) {
    if (const std::optional<std::string> path = pathBelowRoot(texture)) return foldedCase(*path);
    std::string written;
    for (const char c : texture) written += isSeparator(c) ? '/' : c;
    return outsideMark + foldedCase(written);
}

bool TextureIndex::addRoot(const std::string& root,
                           const std::function<void(const std::string&, std::string_view)>& notRead) {
    std::error_code error;
    const fs::path folder = pathFromBytes(root);
    if (!fs::is_directory(folder, error) || error) return false;
    fs::directory_iterator probe(folder, error);
    if (error) return false;
    const std::size_t index = roots_.size();
    roots_.push_back(root);
    archiveRoots_.resize(roots_.size());
    readFolder(folder, {}, notRead, [&](std::string name) {
        std::vector<File>& same = files_[foldedCase(name)];  // the key of a path below a root
        same.push_back({index, std::move(name)});
    });
    return true;
}

void TextureIndex::addFiles(const std::string& root, std::vector<std::string> paths) {
    const std::size_t index = roots_.size();
    roots_.push_back(root);
    archiveRoots_.resize(roots_.size());
    archiveRoots_[index] = true;
    for (std::string& path : paths) {
        std::optional<std::string> below = pathBelowRoot(path);
        if (!below || below->empty()) continue;
        std::vector<File>& same = files_[foldedCase(*below)];  // the key of a path below a root
        same.push_back({index, std::move(*below)});
    }
}

TextureMatch TextureIndex::find(std::string_view texture) const {
    TextureMatch match;
    const std::optional<std::string> path = pathBelowRoot(texture);
    if (!path) {
        match.lookup = TextureLookup::OutsideRoots;
        return match;
    }
    const auto it = files_.find(foldedCase(*path));
    if (it == files_.end()) return match;
    for (const File& file : it->second) {
        if (file.path == *path) {
            match.lookup = TextureLookup::Found;
            return match;
        }
    }
    match.lookup = TextureLookup::OtherCase;
    const std::size_t firstRoot = it->second.front().root;
    for (const File& file : it->second) {
        if (file.root != firstRoot) break;  // the files of a root were added together
        match.belowRoot.push_back(file.path);
        match.foundAs.push_back(archiveRoots_[firstRoot] ? roots_[firstRoot] + '/' + file.path
                                                         : foundAsPath(roots_[firstRoot], file.path));
    }
    return match;
}

}  // namespace morv
