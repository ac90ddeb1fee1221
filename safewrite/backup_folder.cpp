/*
 * Old bytes are kept by keep(), as a hard link or a copy, while the manifest is written separately
 * by append(). BackupFolder::open() must succeed first, since it sets the path keep() builds on
 * and the manifest handle and length append() uses. keep() does not touch the manifest: it fills a
 * KeptBytes, whose line the caller turns into text for append(). readBackupManifest() works
 * without a BackupFolder, through handles of its own.
 */
#include "safewrite/backup_folder.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/files.h"
#include "platform/path_parts.h"
#include "platform/utf8_path.h"
#include "safewrite/interrupt.h"

namespace morv {
namespace {

std::string withSeparator(std::string path) {
    // An empty path stays empty, as a lone separator would name the root.
    if (!path.empty() && !platform::isPathSeparator(path.back()))
        path += static_cast<char>(std::filesystem::path::preferred_separator);
    return path;
}

struct StreamCloser {
    void operator()(std::FILE* stream) const { platform::closeStream(stream); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// Reads what is left of file from its position on.
bool readRest(const platform::NativeFile& file, std::string& bytes) {
    char block[1 << 14];
    for (;;) {
        const std::optional<std::size_t> got = platform::readSome(file, block, sizeof block);
        if (!got) return false;
        // Only a read of zero bytes ends the loop; a short block does not. Bytes are appended, so
        // what the string held before stays in front.
        if (*got == 0) return true;
        bytes.append(block, *got);
    }
}

// A file created in the folder shows as an ordinary one (Windows creates it
// hidden, as a temporary).
bool showAsOrdinary(std::FILE* stream) { return platform::takeIdentityOf(platform::NativeFile(), stream); }

}  // namespace

ManifestRead readBackupManifest(const std::string& dir, std::vector<ManifestLine>& lines, IoFailure& why,
                                std::size_t& badLine) {
    lines.clear();
    platform::Folder folder;
    if (!platform::openFolder(withSeparator(dir), folder)) {
        // Saved before exists() runs, since its own system calls may replace the last error.
        const std::uint32_t code = platform::lastSystemError();
        std::error_code error;
        // Missing is told only when exists() gave a definite no. If the check itself fails, the
        // folder counts as Unreadable, with the code of the failed open.
        if (!std::filesystem::exists(pathFromBytes(dir), error) && !error) return ManifestRead::Missing;
        why = {IoStep::Open, code};
        return ManifestRead::Unreadable;
    }
    const std::string name(backupManifestName);
    const platform::NativeFile file = platform::openInFolder(folder, name, platform::Access::Read);
    if (!file.isOpen()) {
        const std::uint32_t code = platform::lastSystemError();
        std::error_code error;
        if (!std::filesystem::exists(pathFromBytes(withSeparator(dir) + name), error) && !error)
            return ManifestRead::Missing;
        why = {IoStep::Open, code};
        return ManifestRead::Unreadable;
    }
    std::string bytes;
    if (!readRest(file, bytes)) {
        why = {IoStep::Read, platform::lastSystemError()};
        return ManifestRead::Unreadable;
    }
    return parseManifest(bytes, lines, badLine) ? ManifestRead::Read : ManifestRead::Malformed;
}

bool BackupFolder::open(const std::string& dir, IoFailure& why) {
    path_ = withSeparator(dir);
    std::error_code ignored;  // a folder that cannot be made is told by its open
    std::filesystem::create_directories(pathFromBytes(dir), ignored);
    if (!platform::openFolder(path_, folder_)) {
        why = {IoStep::Open, platform::lastSystemError()};
        return false;
    }
    const std::string name(backupManifestName);
    platform::NativeFile created;
    // A manifest that is there already gives neither Failed nor Created and goes straight on to
    // the open below, its lines kept.
    const platform::CreateResult result =
        platform::createInFolder(folder_, name, platform::NewFileAccess::Default, created);
    if (result == platform::CreateResult::Failed) {
        why = {IoStep::Create, platform::lastSystemError()};
        return false;
    }
    if (result == platform::CreateResult::Created) {
        // The stream takes over the new file and closes it at the end of this block, before the
        // manifest is opened again for reading and writing.
        const Stream stream(platform::streamOver(std::move(created), false));
        if (!stream || !showAsOrdinary(stream.get())) {
            why = {IoStep::Create, platform::lastSystemError()};
            return false;
        }
    }
    manifest_ = platform::openInFolder(folder_, name, platform::Access::ReadWrite);
    std::string earlier;  // read to its end, so that what is written goes after it
    if (!manifest_.isOpen() || !readRest(manifest_, earlier)) {
        why = {IoStep::Open, platform::lastSystemError()};
        return false;
    }
    // The length append() cuts back to: with 200 bytes read here, a failed first write is cut back
    // to 200. A new manifest starts at 0.
    manifestLength_ = earlier.size();
    return true;
}

bool BackupFolder::append(std::string_view text, IoFailure& why) {
    if (text.empty()) return true;
    if (platform::writeAll(manifest_, text.data(), text.size())) {
        manifestLength_ += text.size();
        return true;
    }
    // The reason is taken before the repair below, whose calls may change the last error.
    why = {IoStep::Write, platform::lastSystemError()};
    // No part of a line is left for a later line to follow.
    std::string earlier;
    // Cutting the file does not move the write position, which may now lie past the end. Reading
    // again from the start brings it back to the end, so the next line follows the last whole one
    // without a gap; the bytes read are thrown away.
    if (platform::setLength(manifest_, manifestLength_) && platform::seekToStart(manifest_))
        readRest(manifest_, earlier);
    return false;
}

KeepResult BackupFolder::keep(ReplacementFile& replacement, const std::string& meshPath, const std::string& below,
                              KeptBytes& kept, IoFailure& why) const {
    // Reads the last system error when called, so it has to be called straight after the step that
    // failed.
    const auto failed = [&why](IoStep step) {
        why = {step, platform::lastSystemError()};
        return KeepResult::Failed;
    };
    kept.path = path_ + below;
    // below may hold folders of its own, so the kept file's folder can lie deeper than the backup
    // folder; name and folder are therefore taken from the joined path.
    kept.name = baseNameOf(kept.path);
    kept.line = {meshPath, below, {}, {}};
    const std::string folder = directoryOf(kept.path);
    platform::makeFolders(folder);  // a folder that cannot be made is told by its open
    if (!platform::openFolder(folder, kept.folder)) return failed(IoStep::Create);

    const platform::NativeFile old =
        platform::openInFolder(replacement.folder(), replacement.targetName(), platform::Access::Read);
    if (!old.isOpen()) return failed(IoStep::Open);
    const platform::NativeFile fresh =
        platform::openInFolder(replacement.folder(), replacement.temporaryName(), platform::Access::Read);
    if (!fresh.isOpen()) return failed(IoStep::Open);
    // The new file is hashed before anything is linked or copied, so a failure here leaves no kept
    // file to take away.
    if (!digestOf(fresh, kept.line.writtenBytes)) return failed(IoStep::Read);

    // A link shares its bytes with the target, so it serves only when the new file is renamed over
    // the target and the old bytes are left as they are.
    if (replacement.renamesOverTarget()) {
        const platform::LinkResult linked =
            platform::linkInFolder(replacement.folder(), replacement.targetName(), kept.folder, kept.name);
        // A result other than NameTaken or Done, as when the folder is on another file system,
        // falls through to the copy below.
        if (linked == platform::LinkResult::NameTaken) return KeepResult::NameTaken;
        if (linked == platform::LinkResult::Done) {
            // From here a rewrite in place would change the kept bytes too.
            replacement.renameOnly();
            kept.linked = true;
            if (digestOf(old, kept.line.keptBytes)) return KeepResult::Kept;
            // Built before the link is removed, so that why holds the reason of the failed read
            // and not of the removal.
            const KeepResult result = failed(IoStep::Read);
            platform::NativeFile none;
            platform::removeInFolder(kept.folder, none, kept.name);
            return result;
        }
    }

    // A copy, removed again on an interrupt until it is whole, and on an
    // exception (memory that runs out) on the way.
    platform::NativeFile file;
    // slot and handle are declared before the guard that refers to them, so they are destroyed
    // after it.
    std::optional<int> slot;
    platform::NativeFile handle;
    struct RemovedUnlessWhole {
        const KeptBytes& kept;
        platform::NativeFile& handle;
        std::optional<int>& slot;
        bool whole = false;
        ~RemovedUnlessWhole() {
            // The order matters: the file is removed while still tracked, its handle is let go,
            // and only then is the slot given up, so an interrupt on the way still knows of the
            // file.
            if (!whole) platform::removeInFolder(kept.folder, handle, kept.name);
            handle.reset();
            interrupt::untrack(slot);
        }
    };
    std::optional<RemovedUnlessWhole> removed;
    {
        // Creating the file and tracking it happen under one hold, so that no interrupt falls
        // between the two and leaves a file nobody removes.
        const interrupt::HeldBack held;
        removed.emplace(RemovedUnlessWhole{kept, handle, slot});
        const platform::CreateResult created =
            platform::createInFolder(kept.folder, kept.name, platform::NewFileAccess::Default, file);
        if (created != platform::CreateResult::Created) removed->whole = true;  // none of ours to remove
        if (created == platform::CreateResult::NameTaken) return KeepResult::NameTaken;
        if (created == platform::CreateResult::Failed) return failed(IoStep::Create);
        slot = interrupt::track(kept.folder, kept.name);
    }
    // file is moved into the stream below and closed with it; this second handle is what the guard
    // uses afterwards.
    platform::keepHandleOf(file, handle);
    IoFailure failure;
    {
        Stream stream(platform::streamOver(std::move(file), false));
        if (!stream) {
            failure = {IoStep::Create, platform::lastSystemError()};
        } else if (!copyWithDigest(old, stream.get(), kept.line.keptBytes)) {
            failure = {IoStep::Write, platform::lastSystemError()};
        } else if (!platform::flushStream(stream.get()) || !showAsOrdinary(stream.get())) {
            failure = {IoStep::Write, platform::lastSystemError()};
        }
        // Closed by hand because closing can report a write that failed late, which the Stream's
        // own destructor would drop. release() prevents a second close, and an earlier failure
        // keeps its place as the reason.
        if (stream && !platform::closeStream(stream.release()) && failure.step == IoStep::None)
            failure = {IoStep::Write, platform::lastSystemError()};
    }
    removed->whole = failure.step == IoStep::None;
    // Runs before the return, while failure already holds the reason, so the removal cannot change
    // what is told.
    removed.reset();  // a copy not whole goes
    if (failure.step == IoStep::None) return KeepResult::Kept;
    why = failure;
    return KeepResult::Failed;
}

}  // namespace morv
