// The files under the roots of -checkTextures, read once (the folders on
// threads of their own, beside the walk over the meshes), so that each
// texture path a mesh names costs one lookup on the thread that read it.
// Paths are compared as the game on Windows takes them (either separator,
// letters in any case by Unicode's simple case folding, model/game_path.h)
// and as Linux and Proton do (exact bytes). Memory: each folder's path and
// each file's name once, 16 bytes a file and a table of 8 bytes a real file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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
// The same into path (its room kept for the next call); false for nothing.
bool assignPathBelowRoot(std::string_view texture, std::string& path);

// The path the game resolves texture to, as a key: the references with the
// same key name one real file. Inside the roots it is the path below the
// root with its letter case folded; outside them the path as written, its
// separators made "/" and its case folded, marked so that it never equals a
// key inside.
std::string realFileKey(std::string_view texture);

// The files the game could mean by a path found only in another letter
// case: those of the first root that holds the path in any case, in the
// order of a folder's walk, each as the path below the root ("/" between the
// parts) and as the root given and that path (with the system's separator
// throughout; an archive's members with "/"). More than one: ambiguous.
struct TextureMatch {
    TextureLookup lookup = TextureLookup::Missing;
    std::vector<std::string> belowRoot;
    std::vector<std::string> foundAs;
};

// What the lookup of one texture path found, and for Found and OtherCase
// the real file (one of the index's, the same for every spelling of it).
struct TextureHit {
    TextureLookup lookup = TextureLookup::Missing;
    std::uint32_t realFile = 0;
};

// A folder under a root that could not be read to its end, with the
// system's reason (what was read is still used).
struct FolderNotRead {
    std::string folder;
    std::string reason;
};

// True when root is a folder that can be read.
bool isReadableFolder(const std::string& root);

class TextureIndex {
public:
    // The roots, in the order given (an archive's by addFiles, a folder's by
    // startReading).
    explicit TextureIndex(std::vector<std::string> roots);
    ~TextureIndex();
    TextureIndex(const TextureIndex&) = delete;
    TextureIndex& operator=(const TextureIndex&) = delete;

    // Adds the files of root (the members of an archive), before
    // startReading: paths below it with "/" between the parts, in the order
    // a folder's walk would meet them. A path that pathBelowRoot would not
    // give is left out.
    void addFiles(std::size_t root, const std::vector<std::string>& paths);

    // Starts reading every file under the folders roots (symbolic links to
    // files count as files; links to folders are not followed) on up to
    // threads threads of their own, and returns; the caller reads them
    // itself when not one thread can be started. Each of folders must be a
    // folder that can be read (checked by the caller). Called once.
    void startReading(const std::vector<std::size_t>& folders, unsigned threads);

    // Waits until every folder is read (at once when nothing is being read).
    // Safe on any thread.
    void waitUntilRead() const;
    // While the folders are being read: reads those still waiting on the
    // calling thread too, then returns (others may still be in reading).
    void helpReading();

    // After waitUntilRead, on the thread that called startReading: the
    // folders that could not be read to their end, in walk order; true when
    // memory ran out while reading (the index is then incomplete).
    std::vector<FolderNotRead> takeFoldersNotRead();
    bool ranOutOfMemory() const { return outOfMemory_; }

    // Room that lookups on one thread use again and again.
    struct LookupScratch {
        std::string path;
        std::string key;
    };
    // Looks texture up. Found and OtherCase count their real file as named
    // (referencedFiles). Only after waitUntilRead; safe on any thread.
    TextureHit find(std::string_view texture, LookupScratch& scratch) const;

    // The files behind an OtherCase hit's real file.
    TextureMatch otherCaseFiles(std::uint32_t realFile) const;

    // How many real files of the index find has found (in any case), since
    // it was read or since forgetFound.
    std::size_t referencedFiles() const;
    void forgetFound();

private:
    struct Folder {
        std::uint32_t pathAt = 0;  // in names_: below its root, "/" between the parts ("" for the root)
        std::uint32_t pathLength = 0;
        std::uint32_t root = 0;
    };
    struct File {
        std::uint32_t folder = 0;
        std::uint32_t nameAt = 0;   // in names_: the name in its folder (an archive's: its path below the root)
        std::uint32_t next = none;  // the next file of the same real file (a path in another letter case)
        std::uint16_t nameLength = 0;
    };
    struct Slot {
        std::uint32_t tag = 0;   // the upper half of the key's hash
        std::uint32_t file = 0;  // the first file of a real file, + 1; 0: empty
    };
    // Names and folder paths, in blocks that never move.
    class NameStore {
    public:
        std::uint32_t add(std::string_view name);
        std::string_view at(std::uint32_t at, std::size_t length) const;

    private:
        static constexpr std::size_t blockBits = 16;
        std::vector<std::unique_ptr<char[]>> blocks_;
        std::size_t used_ = std::size_t{1} << blockBits;
    };
    struct Waiting;  // a folder to read
    struct Reading;  // the threads that read and what they share

    static constexpr std::uint32_t none = UINT32_MAX;

    std::string pathOf(std::uint32_t file) const;
    bool pathIs(std::uint32_t file, std::string_view path) const;
    std::uint32_t addFolder(std::size_t root, std::string_view below);
    void addFile(std::uint32_t folder, std::string_view name, std::uint32_t tag);
    void grow();
    void readFolders(bool helping);
    void readFolder(Waiting& folder, std::unique_lock<std::mutex>& lock);
    void finishReading();

    std::vector<std::string> roots_;
    std::vector<bool> archiveRoots_;  // by root: its files are an archive's members
    NameStore names_;
    std::deque<Folder> folders_;
    std::deque<File> files_;
    std::vector<Slot> table_;  // open addressing by the hash of a real file's key
    std::size_t realFiles_ = 0;
    std::unique_ptr<std::atomic<bool>[]> referenced_;  // by file: a real file found, set by find
    std::atomic<bool> read_ = true;
    bool outOfMemory_ = false;
    std::unique_ptr<Reading> reading_;
};

}  // namespace morv
