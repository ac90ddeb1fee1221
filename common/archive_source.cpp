/*
 * Finds the zip archives among the paths given, reads an archive's directory, and puts its members
 * in the order a folder walk would take them. Members are passed on as indices into
 * archive.directory.members, so the directory must stay as it was read while such indices are in
 * use. MemberBytes then opens one member by its index over a file handle of its own, and explains
 * a failed read afterwards.
 */
#include "common/archive_source.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "messages/detail_texts.h"
#include "model/ascii.h"
#include "platform/platform.h"
#include "platform/utf8_path.h"

namespace morv {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Looks at the first two bytes alone, so "C:" and "c:x" have a drive and "ab:" has none.
bool hasDrive(std::string_view path) {
    if (path.size() < 2 || path[1] != ':') return false;
    const auto letter = asciiLower(static_cast<unsigned char>(path[0]));
    return letter >= 'a' && letter <= 'z';
}

// The parts of a member path ("/" between them).
std::vector<std::string_view> partsOf(std::string_view path) {
    // The parts are views into path, whose characters must outlive them. An empty path gives one
    // empty part, and "a/" gives "a" and an empty one.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Walk order: at the first part where two paths differ, a file (its last
// part) comes before a folder, and names by their bytes otherwise.
bool walksBefore(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i]) continue;
        const bool aFile = i + 1 == a.size();
        const bool bFile = i + 1 == b.size();
        // "b.nif" comes before "a/x.nif": at the first part "b.nif" is a file and "a" a folder, so
        // the names are not compared.
        if (aFile != bFile) return aFile;
        return a[i] < b[i];
    }
    return a.size() < b.size();
}

}  // namespace

bool isArchivePath(const std::string& path) {
    constexpr std::string_view suffix = ".zip";
    if (path.size() <= suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (asciiLower(static_cast<unsigned char>(path[path.size() - suffix.size() + i])) != suffix[i]) return false;
    std::error_code error;
    // An error counts as "not a folder": a missing "a.zip" is still taken as an archive, and
    // openArchive then gives the system's reason.
    return !std::filesystem::is_directory(pathFromBytes(path), error);
}

bool refuseArchives(const std::vector<std::string>& paths) {
    bool refused = false;
    for (const std::string& path : paths) {
        if (!isArchivePath(path)) continue;
        detailMessage(path, detail::archiveReadOnly);
        refused = true;
    }
    return refused;
}

bool openArchive(const std::string& path, OpenedArchive& archive, std::string& why) {
    archive.path = path;
    const FileHandle file(platform::openForReading(path.c_str()));
    if (!file) {
        why = detail::ioFailure({IoStep::Open, platform::lastSystemError()});
        return false;
    }
    std::uint64_t size = 0;
    if (!platform::fileLength(file.get(), size)) {
        why = detail::ioFailure({IoStep::Read, platform::lastSystemError()});
        return false;
    }
    // The directory of 100,000 members is some megabytes: read in large ranges.
    ByteSource bytes = ByteSource::fileRanges(file.get(), size, std::size_t{1} << 20);
    zip::ZipProblem problem;
    const zip::ZipResult read = zip::readDirectory(bytes, archive.directory, problem);
    if (read == zip::ZipResult::Read) return true;
    // When the file itself could not be read, that failure is told instead of the zip problem it
    // led to. A code of 0 means there is no system error to name, so it is told as a short read.
    why = read == zip::ZipResult::Unreadable && bytes.readFailed()
              ? detail::ioFailure(
                    {bytes.readFailureCode() != 0 ? IoStep::Read : IoStep::ShortRead, bytes.readFailureCode()})
              : zip::zipProblemText(problem);
    return false;
}

std::string memberPath(std::string_view name) {
    std::string path;
    std::size_t start = 0;
    const bool rooted = !name.empty() && isSeparator(name.front());
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".") {
            // The separator goes before a part, never after one, so none is left at the end.
            // "\a\.\b" is rooted and becomes "/a", then "/a/b"; a name of separators alone becomes
            // empty.
            if (!path.empty() || rooted) path += '/';
            path.append(part);
        }
        start = end + 1;
    }
    return path;
}

// Expects a path made by memberPath: parts are split at "/" alone, so a "\" would hide a ".." from
// the check. Any ".." is refused, even in "a/../b", which would end up inside the folder.
bool staysBelowFolder(std::string_view path) {
    if (path.empty() || isSeparator(path.front()) || hasDrive(path)) return false;
    for (const std::string_view part : partsOf(path))
        if (part == ".." || hasDrive(part)) return false;
    return true;
}

std::vector<std::size_t> membersInWalkOrder(const OpenedArchive& archive, bool meshesOnly) {
    // The paths stay where they are while their order is sorted: the parts
    // are views into them.
    std::vector<std::string> paths;
    std::vector<std::size_t> indices;
    const std::vector<zip::Member>& members = archive.directory.members;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].isFolder()) continue;
        std::string path = memberPath(members[i].name);
        if (path.empty()) continue;
        if (meshesOnly && !isHandledKind(meshKindFromPath(path.c_str()))) continue;
        paths.push_back(std::move(path));
        // indices[i] is the member that paths[i] came from; both grow together, since skipped
        // members leave the two lists out of step with the directory.
        indices.push_back(i);
    }
    std::vector<std::vector<std::string_view>> parts;
    parts.reserve(paths.size());
    for (const std::string& path : paths) parts.push_back(partsOf(path));
    std::vector<std::size_t> order(paths.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so that two members with the same path, such as "a/b" and "a\b", stay in directory
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return walksBefore(parts[a], parts[b]); });
    // Turns places in paths into member indices. With a folder entry at 0, "b/x" at 1 and "a" at
    // 2, indices is {1, 2}, the sorted order {1, 0}, and the result {2, 1}.
    for (std::size_t& entry : order) entry = indices[entry];
    return order;
}

std::string archiveMeshName(const OpenedArchive& archive, std::size_t index) {
    return archive.path + '/' + memberPath(archive.directory.members[index].name);
}

std::optional<std::string> memberPassedOver(const zip::Member& member) {
    // Asked first, so an encrypted member with an unknown method is told as encrypted.
    if (member.isEncrypted()) return zip::zipProblemText({zip::ZipResult::Encrypted});
    if (member.method != zip::storedMethod && member.method != zip::deflateMethod)
        return zip::zipProblemText({zip::ZipResult::UnknownMethod, "", 0, member.method});
    return std::nullopt;
}

// Each stage is set up from the one before: handle, archive bytes, reader, member. The class
// declares them in this order, so they are destroyed the other way round, the handle last.
// source() may be called only after this has returned true.
bool MemberBytes::open(const OpenedArchive& archive, std::size_t index, const std::string& name) {
    const auto unreadable = [&](const std::string& why) {
        streamMessage(text::fileOpenFailed);
        detailMessage(name, why);
        return false;
    };
    file_.reset(platform::openForReading(archive.path.c_str()));
    if (!file_) return unreadable(detail::ioFailure({IoStep::Open, platform::lastSystemError()}));
    std::uint64_t size = 0;
    if (!platform::fileLength(file_.get(), size))
        return unreadable(detail::ioFailure({IoStep::Read, platform::lastSystemError()}));
    archiveBytes_.emplace(ByteSource::fileRanges(file_.get(), size));
    reader_.emplace(*archiveBytes_);
    if (reader_->open(archive.directory.members[index], archive.directory) != zip::ZipResult::Read)
        return unreadable(zip::zipProblemText(reader_->problem()));
    member_.emplace(reader_->source());
    return true;
}

void MemberBytes::reportReadFailure(const std::string& name) const {
    // Without a problem in the reader the member was not the cause, and nothing is added. A reader
    // exists only once archiveBytes_ is set, so the uses of it below need no check.
    if (!reader_ || reader_->problem().result == zip::ZipResult::Read) return;
    if (reader_->problem().result == zip::ZipResult::Unreadable && archiveBytes_->readFailed()) {
        const std::uint32_t code = archiveBytes_->readFailureCode();
        detailMessage(name, detail::ioFailure({code != 0 ? IoStep::Read : IoStep::ShortRead, code}));
        return;
    }
    detailMessage(name, zip::zipProblemText(reader_->problem()));
}

}  // namespace morv
