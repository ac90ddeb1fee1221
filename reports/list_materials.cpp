#include "reports/list_materials.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "common/command_details.h"
#include "engine/batch_run.h"
#include "engine/batch_steps.h"
#include "messages/console.h"
#include "messages/message_texts.h"
#include "messages/printable_name.h"
#include "platform/platform.h"

namespace morv {
namespace {

constexpr std::size_t outputBufferSize = 1 << 16;

void writeOut(std::FILE* out, const std::string& bytes) {
    if (!bytes.empty()) platform::writeStream(out, bytes.data(), bytes.size());
}

// What a CSV listing shows on a terminal: each byte inside its values that
// could start a line or move the cursor as \xNN, as every name the tool
// prints; only the ends of its rows (CR LF outside quotes) stay.
std::string shownOnTerminal(std::string_view rows) {
    std::string shown;
    bool inQuotes = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == '"') inQuotes = !inQuotes;
        if (rows[i] != '\n' || inQuotes) continue;
        const std::size_t end = i > start && rows[i - 1] == '\r' ? i - 1 : i;  // rows end in CR LF
        shown.append(printableName(rows.substr(start, end - start))).append(rows.substr(end, i + 1 - end));
        start = i + 1;
    }
    return shown.append(printableName(rows.substr(start)));
}

}  // namespace

ReportResult listMaterials(const ListOptions& options) {
    const unsigned readers = readersWithinOpenFileLimit(options.threads, options.commandWord);
    if (readers == 0) return ReportResult::Problems;
    std::FILE* out = platform::binaryStandardOutput();
    const bool onTerminal = options.format == ListFormat::Csv && platform::isTerminal(out);
    std::setvbuf(out, nullptr, _IOFBF, outputBufferSize);
    if (options.bom) writeOut(out, text::utf8ByteOrderMark);
    writeOut(out, listingHeader(options.format));
    std::size_t listed = 0;
    std::size_t failed = 0;
    // The page's meshes are the elements of one array.
    const char* const separator = options.format == ListFormat::Html ? "," : "";
    std::size_t notRead = 0;
    const auto work = [&](const std::string& mesh, const ArchiveMemberRef& member) {
        return listMesh(mesh, options.format, member);
    };
    // A listing that standard output no longer takes (a reader that has
    // gone, a full disk) ends there.
    const auto consume = [&](const WalkedPath& step, const MeshListing& listing) {
        if (step.notRead) {
            platform::flushStream(out);
            detailMessage(step.path, step.reason);
            ++notRead;
            return !platform::streamFailed(out);
        }
        if (listed != 0 && !listing.rows.empty()) platform::writeStream(out, separator, std::strlen(separator));
        writeOut(out, onTerminal ? shownOnTerminal(listing.rows) : listing.rows);
        listing.messages.printDetails();
        ++(listing.outcome == MeshOutcome::Done ? listed : failed);
        return !platform::streamFailed(out);
    };
    const WalkEnd end = forEachMeshInWalkOrder<MeshListing>(options.paths, readers, options.commandWord, work, consume);
    if (end == WalkEnd::NotStarted) return ReportResult::Problems;
    writeOut(out, listingFooter(options.format));
    const bool written = platform::flushStream(out) && !platform::streamFailed(out);
    if (!written) detailMessage(options.commandWord, detail::outputNotWritten);
    if (written && listed + failed == 0) detailMessage(options.commandWord, detail::noMeshFound);
    return (written && end == WalkEnd::Finished && failed == 0 && notRead == 0 && listed > 0) ? ReportResult::Clean
                                                                                              : ReportResult::Problems;
}

}  // namespace morv
