#include "single/export_keeping_edits.h"

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "common/command_details.h"
#include "materialtext/keywords.h"
#include "messages/console.h"
#include "messages/detail_texts.h"
#include "messages/message_texts.h"
#include "messages/printable_name.h"
#include "platform/file_buffer.h"
#include "platform/path_parts.h"
#include "platform/platform.h"
#include "platform/utf8_path.h"
#include "safewrite/replacement_file.h"
#include "single/get_material.h"
#include "single/mesh_overwrite_guard.h"

namespace morv {
namespace {

// The text without its "// FILE:" line, which names the mesh as the export
// was given it and so differs between runs from other folders. The line ends
// at a CR or an LF, as the reader's lines do.
std::string_view withoutFileLine(std::string_view text) {
    if (!text.starts_with(keyword::writtenHeader)) return text;
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) return std::string_view();
    return text.substr(end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1));
}

// True when both hold the same lines: CR LF, CR and LF each end a line, as
// for the reader (a text written in text mode on Windows, or edited there).
bool sameLines(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    // The byte at at, a line end of any kind read as LF; steps over it.
    const auto next = [](std::string_view text, std::size_t& at) {
        const char c = text[at++];
        if (c != '\r') return c;
        if (at < text.size() && text[at] == '\n') ++at;
        return '\n';
    };
    while (i < a.size() && j < b.size())
        if (next(a, i) != next(b, j)) return false;
    return i == a.size() && j == b.size();
}

// Creates the folders path goes in. False, with the system's reason, when
// one cannot be made.
bool createFoldersOf(const char* path, std::string& reason) {
    const std::string folder = directoryOf(path);
    if (folder.empty() || platform::makeFolders(folder)) return true;
    reason = platform::systemErrorText(platform::lastSystemError());
    return false;
}

MeshOutcome writeFailed() {
    streamMessage(text::unableToWriteMaterialFile);
    return MeshOutcome::Failed;
}

MeshOutcome writeFailed(const char* textPath, const std::string& why) {
    writeFailed();
    detailMessage(textPath, why);
    return MeshOutcome::Failed;
}

enum class Existing { There, None, Unread };

// Reads the text already there into bytes. None when there is none (no such
// file, a link to nothing; or a folder, device or pipe, which the write then
// refuses): the export writes one. Unread, after the failure's messages, when
// a text is there but could not be read or looked at: it may hold edits, so
// it is not written over.
Existing readExisting(const char* textPath, std::string& bytes) {
    FileBuffer buffer;
    IoFailure why;
    try {
        if (!buffer.readWholeFile(textPath, why)) {
            bytes.clear();
            if (why.step == IoStep::Empty) return Existing::There;  // an emptied text is a text too
            const platform::PathLook look = platform::lookAtPath(textPath);
            if (look.kind == platform::PathLook::Kind::Unreadable) {
                writeFailed(textPath, detail::materialFileNotLookedAt(platform::systemErrorText(look.systemCode)));
                return Existing::Unread;
            }
            if (look.kind != platform::PathLook::Kind::File) return Existing::None;
            writeFailed(textPath, detail::ioFailure(why));
            return Existing::Unread;
        }
        bytes.assign(reinterpret_cast<const char*>(buffer.data.get()), buffer.size);
    } catch (const std::bad_alloc&) {
        return Existing::None;
    }
    return Existing::There;
}

// Writes fresh, the text made from the mesh, over the text at textPath, as
// getMaterial does (never over a mesh; the old text kept until the new one
// is whole), so that the mesh is read once and each of its messages told once.
MeshOutcome writeFreshText(const char* meshPath, const char* textPath, std::string_view fresh) {
    const OverwriteCheck check = checkOverwrite(meshPath, textPath);
    if (check.verdict == OverwriteCheck::Verdict::Mesh) {
        streamMessage((text::wouldOverwriteMeshPrefix + printableName(textPath)).c_str());
        return writeFailed(textPath, detail::wouldOverwriteMesh());
    }
    if (check.verdict == OverwriteCheck::Verdict::NotLookedAt)
        return writeFailed(textPath, detail::materialFileNotLookedAt(platform::systemErrorText(check.systemCode)));
    ReplacementFile file;
    if (!file.begin(textPath, ReplacementFile::Mode::Text))
        return writeFailed(textPath, detail::ioFailure(file.failure()));
    platform::writeStream(file.stream(), fresh.data(), fresh.size());  // a short write fails the commit
    if (!file.commit(ReplacementFile::Durability::Unsynced))
        return writeFailed(textPath, detail::ioFailure(file.failure()));
    return MeshOutcome::Done;
}

}  // namespace

MeshOutcome exportKeepingEdits(const char* meshPath, const char* textPath, ExistingText existing, TextFolders folders) {
    std::string current;
    const Existing there = readExisting(textPath, current);
    if (there == Existing::Unread) return MeshOutcome::Failed;
    if (there == Existing::There) {
        std::string fresh;
        if (materialTextOf(meshPath, fresh) != CommandResult::Done) return MeshOutcome::Failed;
        if (sameLines(withoutFileLine(current), withoutFileLine(fresh))) return MeshOutcome::Unchanged;
        if (existing != ExistingText::Replace) {
            detailMessage(textPath,
                          existing == ExistingText::KeepInDrop ? detail::editedTextKeptInDrop : detail::editedTextKept);
            return MeshOutcome::Kept;
        }
        try {
            return writeFreshText(meshPath, textPath, fresh);
        } catch (const std::bad_alloc&) {
            // Unwinding has removed the temporary: the text there keeps its bytes.
            outOfMemoryMessage(textPath);
            return writeFailed();
        }
    }
    std::string reason;
    if (folders == TextFolders::CreateAsNeeded && !createFoldersOf(textPath, reason)) {
        streamMessage(text::unableToWriteMaterialFile);
        detailMessage(textPath, detail::folderNotMade(reason));
        return MeshOutcome::Failed;
    }
    return getMaterial(meshPath, textPath) == CommandResult::Done ? MeshOutcome::Done : MeshOutcome::Failed;
}

MeshOutcome exportKeepingEdits(const ArchiveMemberRef& member, const std::string& meshName, const char* textPath,
                               ExistingText existing, TextFolders folders) {
    // A member is read once: its text is made before anything else.
    std::string fresh;
    if (materialTextOf(member, meshName, fresh) != CommandResult::Done) return MeshOutcome::Failed;
    std::string current;
    const Existing there = readExisting(textPath, current);
    if (there == Existing::Unread) return MeshOutcome::Failed;
    if (there == Existing::There) {
        if (sameLines(withoutFileLine(current), withoutFileLine(fresh))) return MeshOutcome::Unchanged;
        if (existing == ExistingText::Keep) {
            detailMessage(textPath, detail::editedTextKept);
            return MeshOutcome::Kept;
        }
    }
    std::string reason;
    if (folders == TextFolders::CreateAsNeeded && !createFoldersOf(textPath, reason)) {
        streamMessage(text::unableToWriteMaterialFile);
        detailMessage(textPath, detail::folderNotMade(reason));
        return MeshOutcome::Failed;
    }
    return writeMaterialTextFile(fresh, textPath) == CommandResult::Done ? MeshOutcome::Done : MeshOutcome::Failed;
}

}  // namespace morv
