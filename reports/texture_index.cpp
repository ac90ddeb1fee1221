/*
 * Indexes the files below the texture roots and looks texture names up in them without regard to
 * letter case. Threads take folders from a shared queue, read them unlocked, and add what they
 * found under one mutex. Each file goes into an open-addressed table by a 32-bit tag of its folded
 * path, and files whose paths differ only in case share a slot, chained through next. addFiles
 * belongs before startReading, and find after waitUntilRead: find takes no lock and relies on the
 * table no longer changing. Its only writes to the index are the atomic marks that referencedFiles
 * counts.
 */
#include "reports/texture_index.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <new>
#include <system_error>
#include <utility>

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
// Folds into a string the caller reuses, which saves an allocation per file or lookup. It has to
// fold exactly as foldedCase does, since keys from one are compared with keys from the other.
void assignFoldedCase(std::string_view path, std::string& key) { assignFoldedKey(path, Separators::Distinct, key); }

// The tag of a key: the part of its hash a slot keeps, from which it also
// finds its place again when the table grows.
std::uint32_t tagOf(std::string_view key) {
    // Widened first because size_t may have 32 bits, where a shift by 32 would be undefined. With
    // 64 bits, both halves of the hash reach the tag.
    const auto hash = static_cast<std::uint64_t>(std::hash<std::string_view>{}(key));
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// A tag's first place in a table of mask + 1 slots (a power of two).
std::size_t placeOf(std::uint32_t tag, std::size_t mask) {
    // The low bits of the product depend only on the low bits of the tag, so the place is taken
    // from bit 32 upwards, where the whole tag has an effect.
    return static_cast<std::size_t>((std::uint64_t{tag} * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// Marks a key outside the roots: no path below a root begins with a NUL.
constexpr char outsideMark = '\0';

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The colon alone decides, with or without a separator after it: both "C:\a.dds" and "c:a.dds"
// have a drive.
bool hasDrive(std::string_view texture) {
    return texture.size() >= 2 && texture[1] == ':' && asciiLower(static_cast<unsigned char>(texture[0])) >= 'a' &&
           asciiLower(static_cast<unsigned char>(texture[0])) <= 'z';
}

// The order of a folder's walk for paths below one root: each folder's
// files and folders by name, a folder before what is in it.
bool walkOrderLess(std::string_view a, std::string_view b) {
    // Compares part by part because '/' does not sort below every other character. As whole
    // strings "a-b" comes before "a/b", but here "a" is less than "a-b", so what is in folder a
    // stays directly after it.
    while (true) {
        const std::size_t aEnd = std::min(a.find('/'), a.size());
        const std::size_t bEnd = std::min(b.find('/'), b.size());
        const std::string_view aPart = a.substr(0, aEnd);
        const std::string_view bPart = b.substr(0, bEnd);
        if (aPart != bPart) return aPart < bPart;
        // One path is the beginning of the other, or they are equal. The shorter is the folder and
        // goes first; equal paths give false, as std::sort requires.
        if (aEnd == a.size() || bEnd == b.size()) return aEnd == a.size() && bEnd != b.size();
        a.remove_prefix(aEnd + 1);
        b.remove_prefix(bEnd + 1);
    }
}

// The root and the path below it, with the system's separator throughout
// (on Windows either separator of the root is one).
std::string foundAsPath(const std::string& root, const std::string& below) {
    constexpr auto separator = static_cast<char>(fs::path::preferred_separator);
    std::string found = root;
    // An empty root gets no separator, which would turn a relative path into an absolute one.
    if (!found.empty() && !platform::isPathSeparator(found.back())) found += separator;
    found += below;
    for (char& c : found)
        if (platform::isPathSeparator(c)) c = separator;
    return found;
}

std::string joined(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    // Files directly in a root have an empty folder. A leading '/' would keep them from ever
    // matching a path made by assignPathBelowRoot.
    if (!folder.empty()) path.append(folder).append("/");
    return path.append(name);
}

}  // namespace

// Normalises a name to parts joined by '/': "Tex\.\a//../b.dds" becomes "Tex/b.dds". False means
// the name leaves the roots, and path may then hold a partial result. An empty name succeeds with
// an empty path.
bool assignPathBelowRoot(std::string_view texture, std::string& path) {
    path.clear();
    if (!texture.empty() && isSeparator(texture.front())) return false;
    if (hasDrive(texture)) return false;
    for (std::size_t start = 0; start <= texture.size();) {
        std::size_t end = start;
        while (end < texture.size() && !isSeparator(texture[end])) ++end;
        const std::string_view part = texture.substr(start, end - start);
        if (part == "..") {
            // Nothing is left to go up from, so the name climbs above the root: "a/../../b" fails
            // at its second "..".
            if (path.empty()) return false;
            const std::size_t last = path.rfind('/');
            path.resize(last == std::string::npos ? 0 : last);
        } else if (!part.empty() && part != ".") {
            if (!path.empty()) path += '/';
            path.append(part);
        }
        start = end + 1;
    }
    return true;
}

std::optional<std::string> pathBelowRoot(std::string_view texture) {
    std::string path;
    if (!assignPathBelowRoot(texture, path)) return std::nullopt;
    return path;
}

std::string realFileKey(std::string_view texture) {
    if (const std::optional<std::string> path = pathBelowRoot(texture)) return foldedCase(*path);
    std::string written;
    // Only the separators are made alike here and ".." parts stay as written, so "../a" and
    // "../b/../a" get different keys.
    for (const char c : texture) written += isSeparator(c) ? '/' : c;
    return outsideMark + foldedCase(written);
}

bool isReadableFolder(const std::string& root) {
    std::error_code error;
    const fs::path folder = pathFromBytes(root);
    if (!fs::is_directory(folder, error) || error) return false;
    // A folder can exist and still refuse to be listed, so it is opened once to find out.
    fs::directory_iterator probe(folder, error);
    return !error;
}

// Returns a 32-bit position, the block's number above blockBits and the offset below it. The
// length is not stored, so the caller keeps it for at(). Blocks never move once made, so views
// into them stay valid as more names are added.
std::uint32_t TextureIndex::NameStore::add(std::string_view name) {
    constexpr std::size_t blockSize = std::size_t{1} << blockBits;
    constexpr std::size_t maxBlocks = std::size_t{1} << (32 - blockBits);
    if (name.empty()) return 0;                // at() gives nothing for it
    const bool own = name.size() > blockSize;  // a block of its own, from its start
    if (own || used_ + name.size() > blockSize) {
        if (blocks_.size() == maxBlocks) throw std::bad_alloc();
        blocks_.push_back(std::make_unique<char[]>(own ? name.size() : blockSize));
        used_ = 0;
    }
    const auto at = static_cast<std::uint32_t>(((blocks_.size() - 1) << blockBits) | used_);
    std::copy(name.begin(), name.end(), blocks_.back().get() + used_);
    // A name with its own block marks that block full, so the next one opens another. An offset
    // beyond blockSize would spill into the bits of the block's number.
    used_ = own ? blockSize : used_ + name.size();
    return at;
}

std::string_view TextureIndex::NameStore::at(std::uint32_t at, std::size_t length) const {
    if (length == 0) return {};
    const std::size_t within = at & ((std::size_t{1} << blockBits) - 1);
    return {blocks_[at >> blockBits].get() + within, length};
}

// A folder to read: where it is, and its place in the index.
struct TextureIndex::Waiting {
    fs::path path;
    std::string below;  // its path below its root
    std::uint32_t folder = 0;
};

// What the threads reading the folders share, under mutex: the folders to
// read, the index itself while it grows, and the folders not read.
struct TextureIndex::Reading {
    std::mutex mutex;
    std::condition_variable changed;  // a folder to read, or the reading done
    std::deque<Waiting> waiting;
    // An empty queue alone does not end the reading, because a folder still being read may add
    // subfolders. It ends when the queue is empty and this is 0.
    std::size_t busy = 0;                                          // folders being read
    std::vector<std::pair<std::uint32_t, FolderNotRead>> notRead;  // with the root
    std::vector<std::string> notReadBelow;                         // and the path below it, for the order
    std::vector<std::jthread> threads;
};

TextureIndex::TextureIndex(std::vector<std::string> roots) : roots_(std::move(roots)), archiveRoots_(roots_.size()) {
    // A power of two, since masks are made as size - 1; grow keeps it one by doubling.
    table_.resize(1024);
}

TextureIndex::~TextureIndex() {
    if (reading_) reading_->threads.clear();  // joined before what they fill goes
}

std::uint32_t TextureIndex::addFolder(std::size_t root, std::string_view below) {
    if (folders_.size() >= none) throw std::bad_alloc();
    folders_.push_back({names_.add(below), static_cast<std::uint32_t>(below.size()), static_cast<std::uint32_t>(root)});
    return static_cast<std::uint32_t>(folders_.size() - 1);
}

std::string TextureIndex::pathOf(std::uint32_t file) const {
    const File& f = files_[file];
    const Folder& folder = folders_[f.folder];
    return joined(names_.at(folder.pathAt, folder.pathLength), names_.at(f.nameAt, f.nameLength));
}

// Compares byte for byte without building the path, unlike pathOf. The length is checked first,
// which keeps the index of the '/' in range.
bool TextureIndex::pathIs(std::uint32_t file, std::string_view path) const {
    const File& f = files_[file];
    const Folder& folder = folders_[f.folder];
    const std::string_view below = names_.at(folder.pathAt, folder.pathLength);
    const std::string_view name = names_.at(f.nameAt, f.nameLength);
    if (below.empty()) return path == name;
    return path.size() == below.size() + 1 + name.size() && path.starts_with(below) && path[below.size()] == '/' &&
           path.ends_with(name);
}

// Needs only the tags, not the names. The slots already stand for different real files, so equal
// tags simply take the next free places.
void TextureIndex::grow() {
    std::vector<Slot> grown(table_.size() * 2);
    const std::size_t mask = grown.size() - 1;
    for (const Slot& slot : table_) {
        if (slot.file == 0) continue;
        std::size_t at = placeOf(slot.tag, mask);
        while (grown[at].file != 0) at = (at + 1) & mask;
        grown[at] = slot;
    }
    table_ = std::move(grown);
}

// Every spelling gets an entry in files_, but only the first of a real file gets a slot. An equal
// tag is just a hint, so the folded paths are compared before two files are taken for one.
void TextureIndex::addFile(std::uint32_t folder, std::string_view name, std::uint32_t tag) {
    if (name.size() > UINT16_MAX || files_.size() >= none - 1) return;  // no file system names one so
    const auto file = static_cast<std::uint32_t>(files_.size());
    files_.push_back({folder, names_.add(name), none, static_cast<std::uint16_t>(name.size())});
    const std::size_t mask = table_.size() - 1;
    std::size_t at = placeOf(tag, mask);
    std::string key;  // made only when a tag is met again
    for (; table_[at].file != 0; at = (at + 1) & mask) {
        if (table_[at].tag != tag) continue;
        const std::uint32_t first = table_[at].file - 1;
        if (key.empty()) key = foldedCase(pathOf(file));
        if (foldedCase(pathOf(first)) != key) continue;
        // Linked in right behind the first, so the head of the chain, which the slot and the
        // reference marks use, never changes.
        files_[file].next = files_[first].next;  // another spelling of a real file known
        files_[first].next = file;
        return;
    }
    table_[at] = {tag, file + 1};
    // Keeps the table at most half full, so probing always meets an empty slot and ends. With 1024
    // slots, the 513th real file makes it grow.
    if (++realFiles_ * 2 > table_.size()) grow();
}

// Puts all files in one folder with an empty path and keeps each whole path as the name, so pathOf
// and pathIs work unchanged. Paths that leave the root or come down to nothing are passed over.
void TextureIndex::addFiles(std::size_t root, const std::vector<std::string>& paths) {
    archiveRoots_[root] = true;
    const std::uint32_t top = addFolder(root, {});
    for (const std::string& path : paths) {
        const std::optional<std::string> below = pathBelowRoot(path);
        if (!below || below->empty()) continue;
        addFile(top, *below, tagOf(foldedCase(*below)));
    }
}

void TextureIndex::startReading(const std::vector<std::size_t>& folders, unsigned threads) {
    if (folders.empty()) {
        finishReading();
        return;
    }
    reading_ = std::make_unique<Reading>();
    for (const std::size_t root : folders)
        reading_->waiting.push_back({pathFromBytes(roots_[root]), {}, addFolder(root, {})});
    // Set before a thread starts, because readFolders runs only while this is false. The roots are
    // queued by then too, so filling the queue needed no lock.
    read_ = false;
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) {
        try {
            reading_->threads.emplace_back([this] { readFolders(false); });
        } catch (const std::system_error&) {
            break;
        }
    }
    // With no thread to be had, the caller reads everything here before returning.
    if (reading_->threads.empty()) readFolders(false);
}

// Returns once the queue is empty, though other threads may still be reading their last folders,
// so waitUntilRead is still needed afterwards.
void TextureIndex::helpReading() {
    if (!read_) readFolders(true);
}

void TextureIndex::readFolders(bool helping) {
    Reading& reading = *reading_;
    std::unique_lock lock(reading.mutex);
    while (!read_) {
        if (reading.waiting.empty()) {
            if (helping) return;
            reading.changed.wait_for(lock, std::chrono::milliseconds(20));
            continue;
        }
        Waiting folder = std::move(reading.waiting.front());
        reading.waiting.pop_front();
        ++reading.busy;
        lock.unlock();
        // Comes back with the lock held, also after a caught exception; the count of busy folders
        // and the queue are looked at under it.
        readFolder(folder, lock);
        if (--reading.busy == 0 && reading.waiting.empty()) finishReading();
    }
}

// Reads folder and tags its files without the lock, then takes lock and adds them.
void TextureIndex::readFolder(Waiting& folder, std::unique_lock<std::mutex>& lock) {
    Reading& reading = *reading_;
    try {
        std::string names;                                         // the files' names, one after another
        std::vector<std::pair<std::size_t, std::uint32_t>> files;  // where each name ends, its tag
        std::vector<Waiting> subfolders;
        std::string path;
        std::string key;
        std::error_code error;
        fs::directory_iterator it(folder.path, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const fs::directory_entry& entry = *it;
            const std::string name = bytesOfPath(entry.path().filename());
            std::error_code ignored;
            const bool link = entry.is_symlink(ignored);
            // A link to a regular file counts as a file, and other links are passed over, so a
            // link back to a parent folder cannot make the walk endless. Of the rest, folders are
            // queued and everything else is added.
            if (link ? !entry.is_regular_file(ignored) : entry.is_directory(ignored)) {
                if (!link) subfolders.push_back({entry.path(), joined(folder.below, name), 0});
                continue;
            }
            path.assign(folder.below);
            if (!path.empty()) path += '/';
            path.append(name);
            assignFoldedCase(path, key);
            names.append(name);
            files.emplace_back(names.size(), tagOf(key));
        }
        std::string reason;
        if (error) reason = detail::folderNotRead(error.message());
        lock.lock();
        std::size_t start = 0;
        for (const auto& [end, tag] : files) {
            addFile(folder.folder, std::string_view(names).substr(start, end - start), tag);
            start = end;
        }
        // Copied out, since addFolder below may move folders_ and leave a reference dangling.
        const std::uint32_t root = folders_[folder.folder].root;
        for (Waiting& sub : subfolders) {
            sub.folder = addFolder(root, sub.below);
            reading.waiting.push_back(std::move(sub));
        }
        // What was read before the error stays in the index, and the folder is reported as well.
        if (error) {
            reading.notRead.push_back({root, {bytesOfPath(folder.path), std::move(reason)}});
            reading.notReadBelow.push_back(std::move(folder.below));
        }
        if (!subfolders.empty()) reading.changed.notify_all();
    } catch (const std::bad_alloc&) {
        if (!lock.owns_lock()) lock.lock();
        outOfMemory_ = true;
    } catch (const std::exception& error) {  // a name the system's own conversion refuses
        if (!lock.owns_lock()) lock.lock();
        reading.notRead.push_back({folders_[folder.folder].root, {bytesOfPath(folder.path), error.what()}});
        reading.notReadBelow.push_back(folder.below);
    }
}

// Once, under the reading's lock when there is one: what find needs beyond the table.
void TextureIndex::finishReading() {
    try {
        // One mark per file, all false, sized once the number of files is final. If this fails the
        // pointer stays null, which its users check.
        referenced_ = std::make_unique<std::atomic<bool>[]>(files_.size());
    } catch (const std::bad_alloc&) {
        outOfMemory_ = true;
    }
    // Set last, because waitUntilRead may see it without the lock and let its caller go straight
    // on to find.
    read_ = true;
    if (reading_) reading_->changed.notify_all();
}

void TextureIndex::waitUntilRead() const {
    if (read_) return;
    std::unique_lock lock(reading_->mutex);
    while (!read_) reading_->changed.wait_for(lock, std::chrono::milliseconds(20));
}

std::vector<FolderNotRead> TextureIndex::takeFoldersNotRead() {
    if (!reading_) return {};
    // Joins the threads, so the lists below need no lock.
    reading_->threads.clear();
    std::vector<std::size_t> order(reading_->notRead.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Threads finish in any order, so the failures are sorted by root and then in walk order.
    // Positions are sorted because the two lists run parallel.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (reading_->notRead[a].first != reading_->notRead[b].first)
            return reading_->notRead[a].first < reading_->notRead[b].first;
        return walkOrderLess(reading_->notReadBelow[a], reading_->notReadBelow[b]);
    });
    std::vector<FolderNotRead> folders;
    for (const std::size_t i : order) folders.push_back(std::move(reading_->notRead[i].second));
    reading_->notRead.clear();
    reading_->notReadBelow.clear();
    return folders;
}

// Gives the first file of the chain, the number otherCaseFiles expects. With only "Tex/A.dds"
// indexed, "tex/a.dds" has the same key but no exact spelling, so it is OtherCase. The scratch
// strings are overwritten on each call, so threads must not share one.
TextureHit TextureIndex::find(std::string_view texture, LookupScratch& scratch) const {
    std::string& path = scratch.path;
    std::string& key = scratch.key;
    if (!assignPathBelowRoot(texture, path)) return {TextureLookup::OutsideRoots, 0};
    assignFoldedCase(path, key);
    const std::uint32_t tag = tagOf(key);
    const std::size_t mask = table_.size() - 1;
    for (std::size_t at = placeOf(tag, mask); table_[at].file != 0; at = (at + 1) & mask) {
        if (table_[at].tag != tag) continue;
        const std::uint32_t first = table_[at].file - 1;
        bool exact = false;
        // Exact spellings are tried first because that allocates nothing, and a match also proves
        // the tag was no coincidence.
        for (std::uint32_t file = first; file != none && !exact; file = files_[file].next) exact = pathIs(file, path);
        if (!exact && foldedCase(pathOf(first)) != key) continue;  // another real file of the same tag
        if (referenced_) referenced_[first].store(true, std::memory_order_relaxed);
        return {exact ? TextureLookup::Found : TextureLookup::OtherCase, first};
    }
    return {TextureLookup::Missing, 0};
}

TextureMatch TextureIndex::otherCaseFiles(std::uint32_t realFile) const {
    std::vector<std::pair<std::uint32_t, std::string>> files;  // root, path below it
    for (std::uint32_t file = realFile; file != none; file = files_[file].next)
        files.emplace_back(folders_[files_[file].folder].root, pathOf(file));
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : walkOrderLess(a.second, b.second);
    });
    TextureMatch match;
    match.lookup = TextureLookup::OtherCase;
    for (auto& [root, below] : files) {
        // Only the lowest root that has the file counts: two spellings in root 0 and one in root 1
        // give the two from root 0.
        if (root != files.front().first) break;
        match.foundAs.push_back(archiveRoots_[root] ? roots_[root] + '/' + below : foundAsPath(roots_[root], below));
        match.belowRoot.push_back(std::move(below));
    }
    return match;
}

// find marks only the head of a chain, so a real file counts once however many spellings it has.
std::size_t TextureIndex::referencedFiles() const {
    std::size_t count = 0;
    if (referenced_)
        for (std::size_t file = 0; file < files_.size(); ++file)
            if (referenced_[file].load(std::memory_order_relaxed)) ++count;
    return count;
}

void TextureIndex::forgetFound() {
    if (referenced_)
        for (std::size_t file = 0; file < files_.size(); ++file)
            referenced_[file].store(false, std::memory_order_relaxed);
}

}  // namespace morv
