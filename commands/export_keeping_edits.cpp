#include "commands/export_keeping_edits.h"

#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "commands/command_details.h"
#include "commands/get_material.h"
#include "materialtext/keywords.h"
#include "messages/console.h"
#include "platform/file_buffer.h"
#include "platform/utf8_path.h"

namespace morv {
namespace {

// The text without its "// FILE:" line, which names the mesh as the export
// was given it and so differs between runs from other folders.
std::string_view withoutFileLine(std::string_view text) {
    if (!text.starts_with(keyword::writtenHeader)) return text;
    const std::size_t end = text.find('\n');
    return end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
}

// True when both hold the same lines, a CR before a line end not counting
// (a text written in text mode on Windows, or edited there).
bool sameLines(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    const auto skipCr = [](std::string_view text, std::size_t& at) {
        if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') ++at;
    };
    while (true) {
        skipCr(a, i);
        skipCr(b, j);
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (a[i] != b[j]) return false;
        ++i;
        ++j;
    }
}

// The bytes of the text already there; false when there is none to read
// (then the export writes one, and fails as getMaterial does where it cannot).
bool readExisting(const char* textPath, std::string& bytes) {
    FileBuffer buffer;
    IoFailure why;
    try {
        if (!buffer.readWholeFile(textPath, why)) {
            bytes.clear();
            return why.step == IoStep::Empty;  // an emptied text is a text too
        }
        bytes.assign(reinterpret_cast<const char*>(buffer.data.get()), buffer.size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void createFoldersOf(const char* path) {
    namespace fs = std::filesystem;
    const fs::path folder = pathFromBytes(path).parent_path();
    std::error_code ignored;
    if (!folder.empty()) fs::create_directories(folder, ignored);
}

}  // namespace

TextExport exportKeepingEdits(const char* meshPath, const char* textPath, ExistingText existing, TextFolders folders) {
    std::string current;
    if (readExisting(textPath, current)) {
        std::string fresh;
        if (materialTextOf(meshPath, fresh) != CommandResult::Done) return TextExport::Failed;
        if (sameLines(withoutFileLine(current), withoutFileLine(fresh))) return TextExport::Unchanged;
        if (existing == ExistingText::Keep) {
            detailMessage(textPath, detail::editedTextKept);
            return TextExport::Kept;
        }
    }
    // A folder that cannot be made makes the text fail to open, with the system's reason.
    if (folders == TextFolders::CreateAsNeeded) createFoldersOf(textPath);
    return getMaterial(meshPath, textPath) == CommandResult::Done ? TextExport::Written : TextExport::Failed;
}

}  // namespace morv
