/*
 * Looks up every texture path that meshes name in an index of the root folders, then prints the
 * problems, a summary and a verdict. The command line is read into TextureCheckOptions first, and
 * checkTextures indexes all roots before any mesh is opened. texturesOf then reads each mesh into
 * its own MeshTextures, which consume takes over in walk order. From there the paths go to one
 * TextureTally, which keeps a record for each distinct path and prints only after the walk has
 * ended.
 */
#include "commands/check_textures.h"

#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "commands/command_details.h"
#include "commands/command_line_options.h"
#include "commands/ordered_mesh_walk.h"
#include "commands/read_mesh_into.h"
#include "commands/report_names.h"
#include "commands/texture_index.h"
#include "mesh/mesh_file.h"
#include "messages/console.h"
#include "messages/message_texts.h"

namespace morv {
namespace {

// The enumerators are the positions in checkOptions, and parseOptions stores that position in
// GivenOption::spec. Both lists must keep the same order, or the value of --root would be read as
// a thread count.
enum CheckOption : std::size_t { Jobs, Root };
constexpr std::array<OptionSpec, 2> checkOptions{{
    {"jJ", "jobs", true},
    {"", "root", true},
}};

// Reads argv[1] without looking at argc, so the caller must have seen a command word. On false,
// options may already be partly filled.
bool readCheckCommandLine(int argc, char** argv, TextureCheckOptions& options) {
    const std::string_view command = argv[1];
    options.commandWord = command;
    ParsedCommandLine parsed;
    const std::span<char* const> words = wordsAfterCommand(argc, argv);
    if (parseOptions(command, words, checkOptions, parsed) != CommandLineParse::Usable) return false;
    if (!readThreadCount(parsed, Jobs, command, options.threads)) return false;
    // Every --root counts, in the order given, whereas readThreadCount uses just the last -j.
    for (const GivenOption& option : parsed.options)
        if (option.spec == Root) options.roots.push_back(option.value);
    if (options.roots.empty() || parsed.operands.empty()) {
        detailMessage(command, detail::checkTexturesUsage);
        return false;
    }
    options.paths = std::move(parsed.operands);
    return true;
}

// A mesh's texture paths, in file order.
struct MeshTextures {
    // Stays false when the read fails; consume then leaves textures unused.
    bool read = false;
    std::vector<std::string> textures;
    HeldMessages messages;
};

// Copies each name into a vector it does not own, so that vector must outlive the sink.
class TextureSink : public walk::NoticesNothing {
public:
    explicit TextureSink(std::vector<std::string>& textures) : textures_(textures) {}
    void texture(std::string_view name) { textures_.emplace_back(name); }

private:
    std::vector<std::string>& textures_;
};

MeshTextures texturesOf(const std::string& meshPath) {
    MeshTextures result;
    // Set up before the read, so that the messages of this mesh are held and consume can print
    // them in its turn.
    MessageCapture capture(result.messages);
    result.read = readMeshInto<TextureSink>(meshPath, result.textures, result.textures);
    return result;
}

// One texture path as meshes name it, with what the lookup found.
struct PathRecord {
    std::string name;  // as the first mesh names it
    std::string firstMesh;
    TextureLookup lookup = TextureLookup::Missing;
    std::string foundAs;  // for OtherCase
    // Counts each naming, also repeats within one mesh: two in a first mesh and one in a second
    // make 3, with firstMesh still the first.
    std::size_t references = 0;
};

// The paths met, in the order first met; a path is looked up once.
class TextureTally {
public:
    explicit TextureTally(const TextureIndex& index) : index_(index) {}

    void add(const std::string& texture, const std::string& mesh) {
        ++references_;
        // The map holds positions rather than pointers, because records_ may move its elements as
        // it grows. The size before the append is the new record's position: the first path gets
        // 0, the second 1. Keys are compared byte for byte, so two spellings that differ in case
        // get two records.
        const auto [it, isNew] = byName_.try_emplace(texture, records_.size());
        if (isNew) {
            PathRecord& record = records_.emplace_back();
            record.name = texture;
            record.firstMesh = mesh;
            record.lookup = index_.find(texture, record.foundAs);
        }
        ++records_[it->second].references;
    }

    // Prints every problem, then the summary. True when there was none.
    bool print(std::size_t meshesRead, std::size_t meshesNotRead) const {
        // One slot for each TextureLookup value, indexed by the value itself. A further value
        // needs a larger array and its own case in printProblem.
        std::array<std::size_t, 4> counts{};
        for (const PathRecord& record : records_) {
            ++counts[static_cast<std::size_t>(record.lookup)];
            printProblem(record);
        }
        const auto n = [](std::size_t value) { return std::to_string(value); };
        // The strings made by n live until the end of this whole statement, so the pointers stay
        // valid during the call.
        formattedMessage(text::textureSummary, n(meshesRead).c_str(), n(meshesNotRead).c_str(), n(references_).c_str(),
                         n(records_.size()).c_str(), n(counts[static_cast<std::size_t>(TextureLookup::Found)]).c_str(),
                         n(counts[static_cast<std::size_t>(TextureLookup::OtherCase)]).c_str(),
                         n(counts[static_cast<std::size_t>(TextureLookup::Missing)]).c_str(),
                         n(counts[static_cast<std::size_t>(TextureLookup::OutsideRoots)]).c_str());
        // With no records this compares 0 with 0 and is true, which is why checkTextures also asks
        // for at least one mesh read.
        return counts[static_cast<std::size_t>(TextureLookup::Found)] == records_.size();
    }

private:
    static void printProblem(const PathRecord& record) {
        const char* prefix = nullptr;
        switch (record.lookup) {
        case TextureLookup::Found: return;
        case TextureLookup::OtherCase: prefix = text::textureCaseMismatch; break;
        case TextureLookup::Missing: prefix = text::textureMissing; break;
        case TextureLookup::OutsideRoots: prefix = text::textureOutsideRoots; break;
        }
        streamMessage((prefix + printableName(record.name)).c_str());
        if (record.lookup == TextureLookup::OtherCase)
            streamMessage((text::textureFoundAs + printableName(record.foundAs)).c_str());
        formattedMessage(text::textureReferences, std::to_string(record.references).c_str(),
                         printableName(record.firstMesh).c_str());
    }

    const TextureIndex& index_;
    std::vector<PathRecord> records_;
    std::unordered_map<std::string, std::size_t> byName_;
    std::size_t references_ = 0;
};

}  // namespace

ReportResult checkTextures(const TextureCheckOptions& options) {
    TextureIndex index;
    std::size_t foldersNotRead = 0;
    // An unreadable folder below a root is reported and counted while indexing goes on; a root
    // that itself cannot be added ends the command.
    const auto folderNotRead = [&](const std::string& folder, std::string_view reason) {
        detailMessage(folder, reason);
        ++foldersNotRead;
    };
    for (const std::string& root : options.roots) {
        if (!index.addRoot(root, folderNotRead)) {
            detailMessage(root, detail::rootNotAFolder);
            return ReportResult::UnusableCommandLine;
        }
    }
    TextureTally tally(index);
    std::size_t read = 0;
    std::size_t failed = 0;
    std::size_t notRead = 0;
    // Changes the tally and the counters without a lock, so it relies on its calls not
    // overlapping. Walk order also decides which mesh is recorded as the first to name a path.
    const auto consume = [&](const WalkedPath& step, const MeshTextures& mesh) {
        if (step.notRead) {
            // Details go to standard error, so standard output is flushed first to keep the two
            // streams in order.
            std::fflush(stdout);
            detailMessage(step.path, step.reason);
            ++notRead;
            return true;
        }
        // Printed before the result is tested, so that a failed mesh still shows its messages.
        mesh.messages.printDetails();
        if (!mesh.read) {
            ++failed;
            return true;
        }
        ++read;
        for (const std::string& texture : mesh.textures) tally.add(texture, step.path);
        return true;
    };
    try {
        forEachMeshInWalkOrder<MeshTextures>(options.paths, options.threads, texturesOf, consume);
    } catch (const std::system_error& error) {
        // std::thread throws this when the system cannot start a thread. The check ends here
        // without a summary.
        detailMessage(options.commandWord, error.what());
        return ReportResult::Problems;
    }
    const bool allFound = tally.print(read, failed);
    // A mesh that failed was still found, so this line appears only when both counts are 0.
    if (read + failed == 0) detailMessage(options.commandWord, detail::noMeshFound);
    // Three meshes read with every texture found still give Problems if one folder under a root
    // could not be read.
    const bool clean = allFound && read > 0 && failed == 0 && notRead == 0 && foldersNotRead == 0;
    return clean ? ReportResult::Clean : ReportResult::Problems;
}

ReportResult runCheckTexturesCommand(int argc, char** argv) {
    TextureCheckOptions options;
    if (!readCheckCommandLine(argc, argv, options)) return ReportResult::UnusableCommandLine;
    return checkTextures(options);
}

}  // namespace morv
