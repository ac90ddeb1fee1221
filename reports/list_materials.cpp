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
#include "engine/command_line_options.h"
#include "messages/console.h"
#include "messages/message_texts.h"
#include "messages/printable_name.h"
#include "platform/platform.h"

namespace morv {
namespace {

enum ListOption : std::size_t { Jobs, Format, Bom };
constexpr std::array<OptionRule, 3> listOptions{{
    {"jJ", "jobs", true},
    {"", "format", true},
    {"", "bom", false},
}};

constexpr std::size_t outputBufferSize = 1 << 16;

std::optional<ListFormat> formatNamed(std::string_view name) {
    if (name == "csv") return ListFormat::Csv;
    if (name == "jsonl") return ListFormat::Jsonl;
    if (name == "html") return ListFormat::Html;
    return std::nullopt;
}

bool readListCommandLine(int argc, char** argv, ListOptions& options) {
    const std::string_view command = argv[1];
    options.commandWord = command;
    ParsedCommandLine parsed;
    const std::span<char* const> words = wordsAfterCommand(argc, argv);
    if (parseOptions(command, words, listOptions, parsed) != CommandLineParse::Usable) return false;
    if (!readThreadCount(parsed, Jobs, command, options.threads)) return false;
    if (const std::optional<std::string_view> name = lastValueOf(parsed, Format)) {
        const std::optional<ListFormat> format = formatNamed(*name);
        if (!format) {
            detailMessage(command, detail::badListFormat);
            return false;
        }
        options.format = *format;
    }
    options.bom = hasOption(parsed, Bom);
    if (options.bom && options.format != ListFormat::Csv) {
        detailMessage(command, detail::bomWithoutCsv);
        return false;
    }
    if (parsed.operands.empty()) {
        detailMessage(command, detail::listMaterialsUsage);
        return false;
    }
    options.paths = std::move(parsed.operands);
    return true;
}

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

ReportResult runListMaterialsCommand(int argc, char** argv) {
    ListOptions options;
    if (!readListCommandLine(argc, argv, options)) return ReportResult::UnusableCommandLine;
    return listMaterials(options);
}

}  // namespace morv
