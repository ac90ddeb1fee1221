#include "reports/check_textures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "common/archive_source.h"
#include "common/command_details.h"
#include "common/mesh_outcome.h"
#include "common/read_mesh_into.h"
#include "engine/batch_run.h"
#include "engine/batch_steps.h"
#include "mesh/mesh_file.h"
#include "messages/console.h"
#include "messages/message_texts.h"
#include "platform/platform.h"
#include "platform/utf8_path.h"
#include "replace/replace_names.h"
#include "reports/case_fixes.h"
#include "reports/report_names.h"
#include "reports/report_page.h"
#include "reports/texture_index.h"
#include "reports/texture_page.h"
#include "reports/texture_report.h"
#include "reports/texture_tally.h"
#include "safewrite/interrupt.h"

namespace morv {
namespace {

constexpr std::size_t outputBufferSize = 1 << 16;

// A mesh's texture paths as read, in file order, with where each stands.
struct ReadTextures {
    struct Named {
        TexturePlace place;
        std::size_t at = 0;  // in bytes
        std::size_t length = 0;
    };
    std::vector<Named> textures;
    std::string bytes;  // the names, one after another
};

class TextureSink : public walk::NoticesNothing {
public:
    explicit TextureSink(ReadTextures& read) : read_(read) {}
    void geom(std::uint32_t) { place_.nextGeom(); }
    void level(std::uint32_t) { place_.nextLevel(); }
    void material(std::int32_t) { place_.nextMaterial(); }
    void texture(std::string_view name) {
        const auto index = [](std::size_t value) { return static_cast<std::uint32_t>(value); };
        read_.textures.push_back(
            {{index(place_.at.geom), index(place_.at.level), index(place_.at.material), index(place_.texture++)},
             read_.bytes.size(),
             name.size()});
        read_.bytes.append(name);
    }

private:
    ReadTextures& read_;
    walk::Position place_;
};

// One mesh of the walk, its texture paths looked up where it was read.
struct MeshResult {
    MeshOutcome outcome = MeshOutcome::Failed;  // Done when the mesh was read whole and its paths looked up
    MeshTextures textures;
    HeldMessages messages;
};

// Reads the mesh, then (once the roots are read) looks each texture path up,
// taken through renamed first when it is given and names it.
MeshResult texturesOf(const std::string& meshPath, const ArchiveMemberRef& member, TextureIndex& index,
                      const std::unordered_map<std::string, std::string>* renamed) {
    MeshResult result;
    MessageCapture capture(result.messages);
    ReadTextures read;
    if (!(member.archive ? readMemberInto<TextureSink>(member, meshPath, read, read)
                         : readMeshInto<TextureSink>(meshPath, read, read)))
        return result;
    index.helpReading();  // rather than wait idle
    index.waitUntilRead();
    try {
        TextureIndex::LookupScratch scratch;
        for (const ReadTextures::Named& texture : read.textures) {
            std::string_view name(read.bytes.data() + texture.at, texture.length);
            if (renamed)
                if (const auto it = renamed->find(std::string(name)); it != renamed->end()) name = it->second;
            result.textures.add(index, texture.place, name, scratch);
        }
        result.outcome = MeshOutcome::Done;
    } catch (const std::bad_alloc&) {
        result.textures = {};
        outOfMemoryMessage(meshPath);
    }
    return result;
}

// Adds the root numbered root to index when it is an archive, or checks
// that it is a folder that can be read (folders are read by startReading).
// UnusableCommandLine, after its detail, when it is neither; Problems, after
// the detail of why, for an archive there that cannot be read.
ReportResult addRoot(TextureIndex& index, std::size_t root, const std::string& path) {
    if (isArchivePath(path)) {
        OpenedArchive archive;
        std::string why;
        if (!openArchive(path, archive, why)) {
            detailMessage(path, why);
            std::error_code error;
            return std::filesystem::exists(pathFromBytes(path), error) ? ReportResult::Problems
                                                                       : ReportResult::UnusableCommandLine;
        }
        std::vector<std::string> paths;
        for (const std::size_t member : membersInWalkOrder(archive, false))
            paths.push_back(memberPath(archive.directory.members[member].name));
        index.addFiles(root, paths);
        return ReportResult::Clean;
    }
    if (!isReadableFolder(path)) {
        detailMessage(path, detail::rootNotAFolder);
        return ReportResult::UnusableCommandLine;
    }
    return ReportResult::Clean;
}

// One walk over the meshes, their texture paths tallied.
struct CheckPass {
    explicit CheckPass(const TextureIndex& index) : tally(index) {}
    TextureTally tally;
    std::size_t read = 0;
    std::size_t failed = 0;
    std::size_t notRead = 0;
};

// Walks options.paths and tallies every mesh's texture paths, each taken
// through renamed first when it is given and names it. Null when the walk
// did not go through (not one thread started, or memory ran out; after a
// detail).
std::unique_ptr<CheckPass> checkMeshes(const TextureCheckOptions& options, unsigned readers, TextureIndex& index,
                                       std::FILE* out, const std::unordered_map<std::string, std::string>* renamed) {
    auto pass = std::make_unique<CheckPass>(index);
    const auto work = [&index, renamed](const std::string& meshPath, const ArchiveMemberRef& member) {
        return texturesOf(meshPath, member, index, renamed);
    };
    const auto consume = [&](WalkedPath& step, const MeshResult& mesh) {
        if (step.notRead) {
            platform::flushStream(out);
            detailMessage(step.path, step.reason);
            ++pass->notRead;
            return true;
        }
        mesh.messages.printDetails();
        if (mesh.outcome != MeshOutcome::Done) {
            ++pass->failed;
            return true;
        }
        ++pass->read;
        pass->tally.addMesh(step.path, mesh.textures);
        return true;
    };
    if (forEachMeshInWalkOrder<MeshResult>(options.paths, readers, options.commandWord, work, consume) !=
        WalkEnd::Finished)
        return nullptr;
    return pass;
}

// The lines of a run of --fix-case, and its summary with the references
// left alone as ambiguous.
ReplaceWording fixWording(bool dryRun, std::size_t ambiguous, ReplaceCounts& counts) {
    ReplaceWording wording;
    wording.changedMesh = dryRun ? text::fixMeshWouldBeFixed : text::fixMeshFixed;
    wording.summary = [dryRun, ambiguous, &counts](const ReplaceCounts& done) {
        counts = done;
        return fixSummaryLine(done, ambiguous, dryRun);
    };
    return wording;
}

// Rewrites every reference that fixes names, in every mesh of
// options.paths, through -replaceNames's run (a dry run writes nothing),
// keeping each mesh's old bytes in options.backup first when asked.
enum class FixRun { Done, MeshFailed, Refused };
FixRun fixCaseMismatches(const TextureCheckOptions& options, const CaseFixes& fixes) {
    ReplaceOptions replace;
    replace.commandWord = options.commandWord;
    replace.threads = options.threads;
    replace.dryRun = options.dryRun;
    replace.quiet = options.quiet;
    replace.paths = options.paths;
    replace.backup = options.backup;
    replace.edit = [&fixes](MaterialField field, std::string_view name) {
        if (field != MaterialField::Texture) return std::string(name);
        const auto it = fixes.names.find(std::string(name));
        return it == fixes.names.end() ? std::string(name) : it->second;
    };
    ReplaceCounts counts;
    replace.wording = fixWording(options.dryRun, fixes.ambiguousReferences, counts);
    // Meshes in flight when an interrupt comes are finished (or rolled
    // back), then the run ends; before and after it, an interrupt just ends.
    interrupt::install(interrupt::Response::FinishWork);
    const ReplaceResult result = runReplaceNames(replace);
    interrupt::install(interrupt::Response::RemoveTemporariesAndEnd);
    if (result == ReplaceResult::UnusableCommandLine) return FixRun::Refused;  // the backup folder, before any write
    return counts.failed == 0 ? FixRun::Done : FixRun::MeshFailed;
}

// Writes the report in options.format to out: the problems in the order
// first met, then (as text) the summary.
void writeReport(std::FILE* out, const TextureTally& tally, const TextureCheckOptions& options, std::size_t meshesRead,
                 std::size_t meshesFailed) {
    if (options.format == TextureFormat::Html) {
        std::string page = reportPageStart(ReportPage::Textures);
        appendTexturePageData(page, tally, meshesRead, meshesFailed);
        page.append(reportPageEnd(ReportPage::Textures));
        platform::writeStream(out, page.data(), page.size());
        return;
    }
    std::string bytes = problemRowsHeader(options.format, options.bom);
    for (const TextureProblem& problem : tally.problems()) {
        if (options.format == TextureFormat::Text) {
            bytes.append(problemBlock(tally, problem));
        } else {
            appendProblemRows(bytes, tally, problem, options.format);
        }
        if (bytes.size() >= outputBufferSize) {
            platform::writeStream(out, bytes.data(), bytes.size());
            bytes.clear();
        }
    }
    if (options.format == TextureFormat::Text)
        bytes.append(textureSummaryLine(tally.counts(), meshesRead, meshesFailed));
    platform::writeStream(out, bytes.data(), bytes.size());
}

}  // namespace

// The roots' folders read on threads of their own beside the walk: as many
// as help before the disk is the limit.
constexpr unsigned rootReadingThreads = 4;

// The threads that read the meshes and those that read the roots, within
// the open-files limit: a root's thread holds one folder open, and the
// limit's share of the roots' walk is one such file, so each root's thread
// past the first takes the room of a reader. No meshes' thread (after the
// detail) when not even one reader fits.
struct CheckThreads {
    unsigned meshes = 0;
    unsigned roots = 1;
};
CheckThreads checkThreadsWithinLimit(const TextureCheckOptions& options) {
    const unsigned fit = readersWithinOpenFileLimit(options.threads + rootReadingThreads - 1, options.commandWord);
    CheckThreads threads;
    threads.meshes = std::min(options.threads, fit);
    threads.roots = std::clamp(fit - threads.meshes + 1, 1u, std::min(options.threads, rootReadingThreads));
    return threads;
}

ReportResult checkTextures(const TextureCheckOptions& options) {
    TextureIndex index(options.roots);
    std::vector<std::size_t> folders;
    for (std::size_t root = 0; root < options.roots.size(); ++root) {
        if (const ReportResult added = addRoot(index, root, options.roots[root]); added != ReportResult::Clean)
            return added;
        if (!isArchivePath(options.roots[root])) folders.push_back(root);
    }
    const CheckThreads threads = checkThreadsWithinLimit(options);
    if (threads.meshes == 0) return ReportResult::Problems;
    index.startReading(folders, threads.roots);
    // The roots read whole: each folder that could not be read told, in walk order.
    std::size_t foldersNotRead = 0;
    const auto finishRoots = [&] {
        index.waitUntilRead();
        for (const FolderNotRead& folder : index.takeFoldersNotRead()) {
            detailMessage(folder.folder, folder.reason);
            ++foldersNotRead;
        }
        if (index.ranOutOfMemory()) {
            outOfMemoryMessage(options.commandWord);
            ++foldersNotRead;
        }
    };
    std::FILE* out = options.format == TextureFormat::Text ? stdout : platform::binaryStandardOutput();
    std::setvbuf(out, nullptr, _IOFBF, outputBufferSize);
    std::unique_ptr<CheckPass> pass = checkMeshes(options, threads.meshes, index, out, nullptr);
    finishRoots();
    if (!pass) return ReportResult::Problems;
    bool fixFailed = false;
    if (options.fixCase) {
        const CaseFixes fixes = caseFixesOf(pass->tally);
        const FixRun fixed = fixCaseMismatches(options, fixes);
        if (fixed == FixRun::Refused) return ReportResult::UnusableCommandLine;
        fixFailed = fixed == FixRun::MeshFailed;
        // What is left: the meshes read again (a dry run reads them with its fixes made).
        index.forgetFound();
        pass = checkMeshes(options, threads.meshes, index, out, options.dryRun ? &fixes.names : nullptr);
        if (!pass) return ReportResult::Problems;
    }
    writeReport(out, pass->tally, options, pass->read, pass->failed);
    // A report that standard output did not take whole (a full disk, a
    // reader that has gone) is no report.
    const bool written = platform::flushStream(out) && !platform::streamFailed(out);
    if (!written) detailMessage(options.commandWord, detail::outputNotWritten);
    if (written && pass->read + pass->failed == 0) detailMessage(options.commandWord, detail::noMeshFound);
    const bool clean = written && !fixFailed && pass->tally.problems().empty() && pass->read > 0 && pass->failed == 0 &&
                       pass->notRead == 0 && foldersNotRead == 0;
    return clean ? ReportResult::Clean : ReportResult::Problems;
}

ReportResult runCheckTexturesCommand(const TextureCheckOptions& options) {
    // --fix-case rewrites meshes: archives are read only (as roots they are only looked into).
    if (options.fixCase && refuseArchives(options.paths)) return ReportResult::UnusableCommandLine;
    return checkTextures(options);
}

}  // namespace morv
