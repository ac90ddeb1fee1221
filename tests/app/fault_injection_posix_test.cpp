// Both commands under real faults: a write, sync, close or rename that fails
// or kills the tool at each call in turn, a file-size limit at every
// interesting byte, a directory without room for a temporary, a target that
// may not be written, and targets reached through symbolic links; and what
// a replaced file keeps (its permission bits and owner).
// After every fault the target holds all its old bytes or all its new ones
// and no temporary is left behind; a killed run may leave a temporary, but
// the target is still whole and the next run is not stopped by it.
// A target with a second hard link cannot be replaced by rename without
// splitting it from its other name, so it is rewritten in place: the same
// faults there leave both names with all old or all new bytes, an interrupt
// waits for the rewrite to end, and only a kill may leave the target torn,
// with its complete new bytes beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "materialtext/material_text_writer.h"
#include "platform/path_parts.h"
#include "tests/support/case_name.h"
#include "tests/support/fault_tools.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/sanitized.h"
#include "tests/support/seam_run.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The files of one fault: a mesh of a few KB with bytes after its material
// section, a text that changes every name and type, and the target whose
// bytes are watched (the mesh for apply, the material file for export).

enum class Command { Apply, Export };

// About 13 KB: the first part and the new material section are each longer
// than stdio's 4 KB buffer and 3000 trailing bytes follow. The rewrite copies
// the first part and the trailing bytes file to file (copy_file_range, or a
// read and write loop where the kernel refuses) and writes the section from
// memory, so faults land in each of the three.
// With many materials a level, the text outgrows the export's chunks and is
// written from a thread of its own.
MeshDesc faultMesh(const std::string& edit, std::size_t trailing = 3000, int materialsPerLevel = 3) {
    MeshDesc desc;
    desc.kind = MeshKind::StaticMesh;
    desc.version = 11;
    desc.attributeCount = 3;
    desc.vertexStride = 32;
    desc.vertexCount = 160;
    desc.indexCount = 48;
    for (int g = 0; g < 2; ++g) {
        GeomDesc geom;
        for (int l = 0; l < 2; ++l) {
            LevelDesc level;
            level.lodEntryCount = 1;
            for (int m = 0; m < materialsPerLevel; ++m) {
                std::string id = "g";
                id.append(std::to_string(g))
                    .append("l")
                    .append(std::to_string(l))
                    .append("m")
                    .append(std::to_string(m));
                MaterialDesc material;
                material.type = g * 10 + l * 3 + m + (edit.empty() ? 0 : 100);
                material.shader = "shaders/" + id + edit + ".fx";
                material.technique = "Technique_" + id + edit;
                for (int t = 0; t < 3; ++t) {
                    std::string texture = "textures/environment/props/fault_injection/";
                    texture.append(id).append("_t").append(std::to_string(t)).append(edit);
                    material.textures.push_back(texture.append("_albedo_normal_gloss.dds"));
                }
                material.trailerWords = {1, 2, 3, 4, 5, static_cast<std::uint32_t>(m)};
                material.extraTrailerWords = {7, 8, 9, 10, 11, static_cast<std::uint32_t>(l)};
                level.materials.push_back(material);
            }
            geom.levels.push_back(level);
        }
        desc.geoms.push_back(geom);
    }
    for (std::size_t i = 0; i < trailing; ++i) desc.trailingBytes.push_back(static_cast<char>((i * 7 + 3) % 256));
    return desc;
}

const char* const kMeshName = "fault.staticMesh";
const char* const kTextName = "fault.txt";
const char* const kExportFailure = "ERROR! Unable to write material file!\n";
const std::string textUnreadable = "ERROR! FILE OPEN FAILED!\nERROR! unable to readMaterialText\n";
const std::string meshUnreadable = "ERROR! FILE OPEN FAILED!\nERROR! Unable to update mesh file!\n";
const std::string meshNotImported = "ERROR! FILE OPEN FAILED!\nERROR! Unable to import mesh!\n";

enum class Outcome { Completed, Failed, Killed, Interrupted, Unexpected };

// How the target is reached: by its own path, or through a symbolic link in
// another directory that holds a relative or an absolute path.
enum class Link { None, Relative, Absolute };
// Export only: whether a material file is there before the run.
enum class OldFile { Exists, Missing };
// The data directory typed with a "/./" that the tool must keep as typed.
enum class Typed { Plain, WithDot };
// Whether the target has a second name, a hard link beside it.
enum class Sharing { Alone, HardLinked };
const char* const kSecondName = "second-name";

struct Setup {
    Command command;
    Link link = Link::None;
    OldFile oldFile = OldFile::Exists;
    Typed typed = Typed::Plain;
    Sharing sharing = Sharing::Alone;
    std::size_t trailingBytes = 3000;  // after the mesh's material section
    int materialsPerLevel = 3;
};

class Scenario {
public:
    explicit Scenario(const Setup& setup)
        : command_(setup.command), link_(setup.link), typed_(setup.typed),
          oldExists_(setup.command == Command::Apply || setup.oldFile == OldFile::Exists),
          sharing_(oldExists_ ? setup.sharing : Sharing::Alone), trailing_(setup.trailingBytes),
          materialsPerLevel_(setup.materialsPerLevel) {}

    // Builds the reference bytes and leaves the old state in place. Call with
    // ASSERT_NO_FATAL_FAILURE.
    void prepare() {
        const BuiltMesh original = buildMesh(faultMesh("", trailing_, materialsPerLevel_));
        const BuiltMesh edited = buildMesh(faultMesh("_edited_to_a_longer_name", trailing_, materialsPerLevel_));
        original_ = original.bytes;
        // A text for the edited mesh, as a user's edit of the export would be;
        // its header names the mesh it is applied to, so no note is written.
        const std::string editedMesh = (scratch_.path() / kMeshName).string();
        const std::string editedText = scratch_.file("edited.txt");
        writeBytes(editedMesh, edited.bytes);
        ASSERT_EQ(runTool({"-getMaterial", editedMesh, editedText}).exitCode, 255);
        editedText_ = readBytes(editedText);
        if (command_ == Command::Apply) {
            old_ = original.bytes;
            new_ = edited.bytes;
            newLayout_ = edited;
        } else {
            old_ = editedText_;
        }
        reset();
        if (command_ == Command::Export) {
            const ToolRun clean = runTool(args());
            ASSERT_EQ(clean.exitCode, 255) << clean.output;
            new_ = readBytes(realTarget());
            const std::string header = "// FILE: " + meshPath() + "\n";
            const std::string text(new_.begin(), new_.end());
            ASSERT_EQ(text.substr(0, header.size()), header);
            ASSERT_NE(new_, old_);
        } else {
            // The fault-free run gives exactly the edited mesh.
            const ToolRun clean = runTool(args());
            ASSERT_EQ(clean.exitCode, 255) << clean.output;
            ASSERT_EQ(targetState(), "new");
        }
        reset();
    }

    // Puts back the old state; removes anything a run left.
    void reset() {
        fs::remove_all(dataDir());
        fs::remove_all(linkDir());
        fs::create_directories(dataDir());
        fs::create_directories(linkDir());
        writeBytes(data(kMeshName), original_);
        if (command_ == Command::Apply) writeBytes(data(kTextName), editedText_);
        if (command_ == Command::Export && oldExists_) writeBytes(data(kTextName), old_);
        if (viaLink()) fs::create_symlink(linkText(), linkPath());
        if (sharing_ == Sharing::HardLinked) fs::create_hard_link(realTarget(), data(kSecondName));
    }

    std::string meshPath() const { return command_ == Command::Apply && viaLink() ? linkPath() : typed(kMeshName); }
    std::string materialPath() const {
        return command_ == Command::Export && viaLink() ? linkPath() : typed(kTextName);
    }
    // The path of the written file as typed on the command line.
    std::string typedTarget() const { return command_ == Command::Apply ? meshPath() : materialPath(); }
    std::string realTarget() const { return data(command_ == Command::Apply ? kMeshName : kTextName); }
    std::vector<std::string> args() const {
        return {command_ == Command::Apply ? "-applyMaterial" : "-getMaterial", meshPath(), materialPath()};
    }

    // What the user sees when a write, the sync, the close or the rename fails.
    std::string writeFailure() const {
        return command_ == Command::Apply ? "ERROR! Unable to write data to file\nERROR! Unable to update mesh file!\n"
                                          : kExportFailure;
    }
    // ... and when the target may not be written or no temporary can be made.
    std::string createFailure() const {
        return command_ == Command::Apply ? "ERROR! Could not create file!: " + typedTarget() +
                                                "\n  Make sure this file is not read-only!\n\n"
                                                "ERROR! Unable to update mesh file!\n"
                                          : kExportFailure;
    }

    const std::vector<std::uint8_t>& newBytes() const { return new_; }
    const std::vector<std::uint8_t>& oldBytes() const { return old_; }
    const BuiltMesh& newLayout() const { return newLayout_; }
    fs::path dataDir() const { return dir_.path() / "data"; }
    TempDir& dir() { return dir_; }

    // "old", "new", "missing" or a description of torn bytes.
    std::string targetState() const {
        const std::string target = realTarget();
        std::error_code error;
        if (!fs::exists(fs::symlink_status(target, error))) return "missing";
        if (!fs::is_regular_file(fs::symlink_status(target, error))) return "not a regular file";
        const std::vector<std::uint8_t> bytes = readBytes(target);
        if (oldExists_ && bytes == old_) return "old";
        if (bytes == new_) return "new";
        return "torn: " + std::to_string(bytes.size()) + " bytes, old " + std::to_string(old_.size()) + ", new " +
               std::to_string(new_.size());
    }
    std::string oldState() const { return oldExists_ ? "old" : "missing"; }

    // Every entry of the data and link directories that is not one of the
    // files the command works on: temporaries a run left behind.
    std::vector<std::string> strayEntries() const {
        std::set<std::string> expected{kMeshName};
        if (command_ == Command::Apply || oldExists_ || fs::exists(fs::symlink_status(realTarget())))
            expected.insert(kTextName);
        if (sharing_ == Sharing::HardLinked) expected.insert(kSecondName);
        std::vector<std::string> stray;
        for (const auto& entry : fs::directory_iterator(dataDir()))
            if (expected.count(entry.path().filename().string()) == 0)
                stray.push_back("data/" + entry.path().filename().string());
        for (const auto& entry : fs::directory_iterator(linkDir()))
            if (!viaLink() || entry.path() != fs::path(linkPath()))
                stray.push_back("links/" + entry.path().filename().string());
        return stray;
    }

    void expectLinkIntact() const {
        if (!viaLink()) return;
        EXPECT_TRUE(fs::is_symlink(linkPath())) << linkPath() << " is no longer a symbolic link";
        std::error_code error;
        EXPECT_EQ(fs::read_symlink(linkPath(), error).string(), linkText());
    }

    // A hard-linked target is rewritten in place: its other name shows the
    // same bytes, and the two are still one file.
    void expectNamesInStep() const {
        if (sharing_ != Sharing::HardLinked) return;
        EXPECT_EQ(fs::hard_link_count(realTarget()), 2u);
        EXPECT_TRUE(readBytes(data(kSecondName)) == readBytes(realTarget())) << "the second name is out of step";
    }

    // True when some temporary beside the target holds exactly the new bytes.
    bool completeNewFileBeside() const { return !newFileBeside().empty(); }

    // After a kill that tore a target rewritten in place, the recovery the
    // README gives: the complete new file copied over the target, which
    // keeps its links. (A next run would take the torn file for a mesh.)
    void expectRecoveryFromNewFileBeside() const {
        const std::string beside = newFileBeside();
        ASSERT_FALSE(beside.empty());
        writeBytes(realTarget(), readBytes(beside));
        EXPECT_EQ(targetState(), "new");
        expectNamesInStep();
    }

    // Checks one run under a fault and tells how it ended.
    Outcome judge(const ToolRun& run, const std::string& failureMessage) const {
        expectLinkIntact();
        expectNamesInStep();
        if (run.exitCode == 255) {
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(targetState(), "new");
            EXPECT_EQ(strayEntries(), std::vector<std::string>{});
            return Outcome::Completed;
        }
        if (run.exitCode == 254) {
            EXPECT_EQ(run.output, failureMessage);
            EXPECT_EQ(targetState(), oldState());
            EXPECT_EQ(strayEntries(), std::vector<std::string>{});
            return Outcome::Failed;
        }
        if (run.exitCode == 128 + SIGKILL) {
            EXPECT_EQ(run.output, "");
            const std::string state = targetState();
            // Only a rewrite in place can be cut off half way, and then the
            // complete new file is beside the target.
            if (sharing_ == Sharing::HardLinked && state.rfind("torn", 0) == 0) {
                EXPECT_TRUE(completeNewFileBeside()) << state << ", and no complete new file beside it";
            } else {
                EXPECT_TRUE(state == oldState() || state == "new") << state;
            }
            // A killed run may leave its temporaries, and nothing else.
            for (const std::string& entry : strayEntries())
                EXPECT_TRUE(entry.rfind("data/.", 0) == 0 && entry.size() > 4 &&
                            entry.substr(entry.size() - 4) == ".tmp")
                    << entry;
            return Outcome::Killed;
        }
        if (run.exitCode == 128 + SIGTERM) {
            // An interrupt removes the temporaries, but waits for a rewrite
            // in place to finish: never a torn target.
            EXPECT_EQ(run.output, "");
            const std::string state = targetState();
            EXPECT_TRUE(state == oldState() || state == "new") << state;
            EXPECT_EQ(strayEntries(), std::vector<std::string>{});
            return Outcome::Interrupted;
        }
        ADD_FAILURE() << "exit status " << run.exitCode << ", output:\n" << run.output;
        return Outcome::Unexpected;
    }

    // After a killed run: the next run completes, the temporaries the killed
    // one left notwithstanding (they stay: they are not its own).
    void expectNextRunCompletes() const {
        const std::vector<std::string> leftBefore = strayEntries();
        const ToolRun run = runTool(args());
        EXPECT_EQ(run.exitCode, 255) << run.output;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(targetState(), "new");
        EXPECT_EQ(strayEntries(), leftBefore);
        expectLinkIntact();
        expectNamesInStep();
    }

private:
    // A temporary beside the target that holds exactly the new bytes, or "".
    std::string newFileBeside() const {
        for (const std::string& entry : strayEntries()) {
            const std::string path = (dir_.path() / entry).string();
            if (readBytes(path) == new_) return path;
        }
        return "";
    }

    bool viaLink() const { return link_ != Link::None; }
    std::string data(const char* name) const { return (dataDir() / name).string(); }
    std::string typed(const char* name) const {
        return (typed_ == Typed::WithDot ? dataDir() / "." / name : dataDir() / name).string();
    }
    fs::path linkDir() const { return dir_.path() / "links"; }
    std::string linkPath() const { return (linkDir() / (command_ == Command::Apply ? kMeshName : kTextName)).string(); }
    std::string linkText() const {
        const char* name = command_ == Command::Apply ? kMeshName : kTextName;
        return link_ == Link::Absolute ? data(name) : std::string("../data/") + name;
    }

    Command command_;
    Link link_;
    Typed typed_;
    bool oldExists_;
    Sharing sharing_;
    std::size_t trailing_;
    int materialsPerLevel_;
    TempDir dir_;
    TempDir scratch_;
    std::vector<std::uint8_t> original_;
    std::vector<std::uint8_t> editedText_;
    std::vector<std::uint8_t> old_;
    std::vector<std::uint8_t> new_;
    BuiltMesh newLayout_;
};

// The target's state after each step that killed or interrupted the run, one
// letter a step: o old, t torn, n new. Once the new bytes are in place they
// stay: old up to a point, torn only while a rewrite in place writes over
// the target (and never after an interrupt, which waits for that rewrite to
// end), new after.
void expectOldThenNew(const std::string& seen, bool tornAllowed) {
    const std::size_t notOld = seen.find_first_not_of('o');
    const std::size_t fresh = seen.find_first_not_of("ot");
    EXPECT_EQ(seen.find_first_not_of('n', fresh == std::string::npos ? seen.size() : fresh), std::string::npos)
        << seen << ": an old target after a new one";
    if (!tornAllowed) {
        EXPECT_EQ(notOld, fresh) << seen << ": a torn target";
    }
}

// ---------------------------------------------------------------------------
// Faults through the tool's own file-call seam, in process: every call of
// the seam in turn (its stream writes, flushes and closes among them) fails,
// ends the run at once, or brings an interrupt, for K = 1, 2, ... past the
// last. The steps are the tool's own (the loader's and a sanitizer's calls
// are not among them), so each run is a fork of this test with one fault,
// and the case holds under every sanitizer.

using platform::FaultAction;
using platform::FileCall;

struct SeamCase {
    const char* name;
    Setup setup;
    FaultAction action;
};

// Calls whose failure must stop the command: the temporary's making,
// writing, syncing and renaming, and each step of a rewrite in place.
bool stopsTheCommand(FileCall call) {
    switch (call) {
    case FileCall::openFolder:
    case FileCall::createInFolder:
    case FileCall::keepHandleOf:
    case FileCall::streamOver:
    case FileCall::copyInKernel:
    case FileCall::writeStream:
    case FileCall::syncToDisk:
    case FileCall::renameInFolder:
    case FileCall::seekToStart:
    case FileCall::readSome:
    case FileCall::writeAll:
    case FileCall::setLength:
    case FileCall::syncFile: return true;
    default: return false;
    }
}

// Calls made as a best effort or to choose a faster route, whose failure
// must not stop the command: a folder's sync after the rename, a hint to
// start writing, the folder's name limit, a close of a descriptor, and the
// writers' lock on a file system that keeps none. (A stream's flush and
// close are in neither list: those of standard output with nothing to write
// and of a file only read do not matter, the temporary's do.)
bool leavesTheCommandDone(FileCall call) {
    switch (call) {
    case FileCall::syncFolder:
    case FileCall::syncDirectoryOf:
    case FileCall::startWriting:
    case FileCall::startWritingLast:
    case FileCall::nameLimit:
    case FileCall::closeNative:
    case FileCall::tryLockForWriting: return true;
    default: return false;
    }
}

class FaultAtEachStep : public ::testing::TestWithParam<SeamCase> {};

// The steps to strike, counting from 1, the one past the last included.
// A run of the same call repeated (a large file's copy or writes, a chunk
// at a time) is one step of the code: struck at its first, middle and last
// call, so that a large mesh costs a few runs rather than one a chunk.
std::vector<std::size_t> stepsToStrike(const std::vector<FileCall>& calls) {
    std::vector<std::size_t> steps;
    for (std::size_t begin = 0; begin < calls.size();) {
        std::size_t end = begin + 1;
        while (end < calls.size() && calls[end] == calls[begin]) ++end;
        for (const std::size_t at : {begin, begin + (end - begin) / 2, end - 1})
            if (steps.empty() || steps.back() < at + 1) steps.push_back(at + 1);
        begin = end;
    }
    steps.push_back(calls.size() + 1);
    return steps;
}

TEST_P(FaultAtEachStep, LeavesTheTargetOldOrNewAndNoTemporary) {
    const SeamCase& c = GetParam();
    Scenario scenario(c.setup);
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());
    const std::vector<FileCall> calls = callsOfRun(scenario.args(), platform::everyFileCall);
    const auto firstCreate = std::find(calls.begin(), calls.end(), FileCall::createInFolder);
    ASSERT_NE(firstCreate, calls.end()) << "no temporary made";
    ASSERT_NE(std::find(calls.begin(), calls.end(), FileCall::closeStream), calls.end()) << "no stream closed";
    // An export first reads the text there to compare it with its own; a
    // text that cannot be read so is replaced as one that differs.
    const auto comparedBefore = static_cast<std::size_t>(firstCreate - calls.begin());
    // Every way the command may tell that it failed.
    const std::set<std::string> failures =
        c.setup.command == Command::Apply
            ? std::set<std::string>{scenario.writeFailure(), scenario.createFailure(), textUnreadable, meshUnreadable}
            : std::set<std::string>{scenario.writeFailure(), meshNotImported};
    const Outcome expectedStop = c.action == FaultAction::Kill        ? Outcome::Killed
                                 : c.action == FaultAction::Interrupt ? Outcome::Interrupted
                                                                      : Outcome::Failed;
    std::string seen;
    std::size_t flushesThatStopped = 0;  // failed flushes of a stream that failed the command
    std::size_t closesThatStopped = 0;   // and closes
    std::size_t killsThatLeftAFile = 0;  // kills after which a temporary was there for the next run
    for (const std::size_t k : stepsToStrike(calls)) {
        const bool past = k > calls.size();
        FileCall call = past ? FileCall::count : calls[k - 1];
        SCOPED_TRACE("fault at step " + std::to_string(k) + " of " + std::to_string(calls.size()) + ": " +
                     (past ? "past the last" : platform::nameOf(call)));
        scenario.reset();
        platform::Countdown countdown;
        countdown.at = k;
        countdown.action = c.action;
        countdown.signal = SIGTERM;
        const SeamRun seamRun = runThroughSeam(scenario.args(), countdown);
        const ToolRun& run = seamRun.run;
        if (c.action == FaultAction::Fail && !past) {
            EXPECT_NE(seamRun.failed, FileCall::count) << "the countdown struck no call";
            call = seamRun.failed;
        }
        if (c.action == FaultAction::Fail && call == FileCall::removeInFolder) {
            // A temporary that cannot be removed stays, and standard error names it.
            const std::vector<std::string> stray = scenario.strayEntries();
            for (const std::string& entry : stray)
                EXPECT_NE(run.errors.find(morv::baseNameOf(entry)), std::string::npos) << entry << " left unnamed";
            EXPECT_LE(stray.size(), 1u);
            for (const std::string& entry : stray) fs::remove(scenario.dir().path() / entry);
        }
        const std::string told = run.exitCode == 254 && failures.count(run.output) != 0 ? run.output : "";
        const Outcome outcome = scenario.judge(run, told.empty() ? scenario.writeFailure() : told);
        if (past) {
            EXPECT_EQ(outcome, Outcome::Completed) << "a fault past the last step must not stop the command";
            break;
        }
        if (c.action != FaultAction::Fail) {
            EXPECT_EQ(outcome, expectedStop);
        } else if (c.setup.command != Command::Apply && call == FileCall::readSome && k - 1 < comparedBefore) {
            EXPECT_EQ(outcome, Outcome::Completed);
            EXPECT_EQ(scenario.targetState(), "new");
        } else if (stopsTheCommand(call)) {
            EXPECT_EQ(outcome, Outcome::Failed);
        } else if (leavesTheCommandDone(call)) {
            EXPECT_EQ(outcome, Outcome::Completed);
        }
        if (call == FileCall::flushStream && outcome == Outcome::Failed) ++flushesThatStopped;
        if (call == FileCall::closeStream && outcome == Outcome::Failed) ++closesThatStopped;
        if (outcome == Outcome::Killed && !scenario.strayEntries().empty()) ++killsThatLeftAFile;
        const std::string state = scenario.targetState();
        seen += outcome == Outcome::Completed ? 'C'
                : outcome == Outcome::Failed  ? 'F'
                : state == "new"              ? 'n'
                : state.rfind("torn", 0) == 0 ? 't'
                                              : 'o';
        if (outcome == Outcome::Killed) {
            if (seen.back() == 't') {
                scenario.expectRecoveryFromNewFileBeside();
            } else {
                scenario.expectNextRunCompletes();
            }
        }
        if (HasFailure()) break;  // one broken step tells enough
    }
    if (c.action != FaultAction::Fail) {
        expectOldThenNew(seen, c.action == FaultAction::Kill && c.setup.sharing == Sharing::HardLinked);
        EXPECT_NE(seen.find('n'), std::string::npos) << seen << ": a stop after the target was replaced finds it new";
    }
    if (c.action == FaultAction::Fail) {
        EXPECT_GT(flushesThatStopped, 0u) << "a failed flush of the temporary's stream must fail the command";
        EXPECT_GT(closesThatStopped, 0u) << "a failed close of the temporary's stream must fail the command";
    }
    if (c.action == FaultAction::Kill) {
        EXPECT_GT(killsThatLeftAFile, 0u)
            << "a kill among the writes should leave a temporary for the next run to meet";
    }
    std::string names;
    for (const FileCall call : calls) names.append(names.empty() ? "" : " ").append(platform::nameOf(call));
    RecordProperty("steps", names);
    RecordProperty("outcomes", seen);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultAtEachStep, ::testing::ValuesIn([] {
        struct Named {
            const char* name;
            Setup setup;
        };
        const Named setups[] = {
            {"Apply", {.command = Command::Apply}},
            {"ApplyThroughLink", {.command = Command::Apply, .link = Link::Relative}},
            {"ApplyHardLinked", {.command = Command::Apply, .sharing = Sharing::HardLinked}},
            {"ApplyLargeHardLinked",
             {.command = Command::Apply, .sharing = Sharing::HardLinked, .trailingBytes = 3 << 20}},
            {"Export", {.command = Command::Export}},
            {"ExportWithoutOldFile", {.command = Command::Export, .oldFile = OldFile::Missing}},
            {"ExportThroughLink", {.command = Command::Export, .link = Link::Relative}},
            {"ExportThroughDanglingLink",
             {.command = Command::Export, .link = Link::Relative, .oldFile = OldFile::Missing}},
            {"ExportHardLinked", {.command = Command::Export, .sharing = Sharing::HardLinked}},
            {"ExportLarge", {.command = Command::Export, .materialsPerLevel = 1000}},
        };
        static std::vector<std::string> names;
        names.reserve(std::size(setups) * 3);  // the cases keep pointers into it
        std::vector<SeamCase> cases;
        for (const Named& setup : setups) {
            for (const auto& [action, word] :
                 {std::pair{FaultAction::Fail, "Fails"}, std::pair{FaultAction::Kill, "Killed"},
                  std::pair{FaultAction::Interrupt, "Interrupted"}}) {
                names.push_back(std::string(setup.name) + word);
                cases.push_back({names.back().c_str(), setup.setup, action});
            }
        }
        return cases;
    }()),
    CaseName());

// What the system refuses with a reason the tool answers in its own way,
// at every such call: a rename refused as across file systems (EXDEV: the
// target is rewritten in place, or, with no target to rewrite, the command
// fails), a kernel copy refused (another file system, a kernel or file
// system without copy_file_range: the bytes go through the streams).
struct RefusalCase {
    const char* name;
    Setup setup;
    FileCall call;
    std::uint32_t code;
    Outcome outcome;
    std::size_t from = 1;  // the first call refused; the ones before it are made
};

class RefusedBySystem : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedBySystem, EveryTimeLeavesTheTargetOldOrNewAndNoTemporary) {
    const RefusalCase& c = GetParam();
    Scenario scenario(c.setup);
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());
    const std::size_t calls = callsOfRun(scenario.args(), platform::callSet({c.call})).size();
    ASSERT_GT(calls, 0u) << "the command makes no " << platform::nameOf(c.call);
    scenario.reset();
    platform::Countdown countdown;
    ASSERT_LE(c.from, calls);
    countdown.at = c.from;
    countdown.times = calls + 16;  // and any the refusal itself brings
    countdown.calls = platform::callSet({c.call});
    countdown.code = c.code;
    const ToolRun run = runThroughSeam(scenario.args(), countdown).run;
    EXPECT_EQ(scenario.judge(run, scenario.writeFailure()), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedBySystem,
    ::testing::Values(
        RefusalCase{"ApplyRenameRewritesInPlace",
                    {.command = Command::Apply},
                    FileCall::renameInFolder,
                    EXDEV,
                    Outcome::Completed},
        RefusalCase{"ExportRenameRewritesInPlace",
                    {.command = Command::Export},
                    FileCall::renameInFolder,
                    EXDEV,
                    Outcome::Completed},
        RefusalCase{"ExportRenameWithoutOldFileFails",
                    {.command = Command::Export, .oldFile = OldFile::Missing},
                    FileCall::renameInFolder,
                    EXDEV,
                    Outcome::Failed},
        RefusalCase{"ApplyCopyAcrossFileSystems",
                    {.command = Command::Apply},
                    FileCall::copyInKernel,
                    EXDEV,
                    Outcome::Completed},
        RefusalCase{
            "ApplyCopyWithoutTheCall", {.command = Command::Apply}, FileCall::copyInKernel, ENOSYS, Outcome::Completed},
        RefusalCase{"ApplyCopyNotSupported",
                    {.command = Command::Apply},
                    FileCall::copyInKernel,
                    EOPNOTSUPP,
                    Outcome::Completed},
        RefusalCase{
            "ApplyCopyInvalid", {.command = Command::Apply}, FileCall::copyInKernel, EINVAL, Outcome::Completed},
        // The first part copied by the kernel, the trailing bytes through the streams.
        RefusalCase{"ApplySecondCopyAcrossFileSystems",
                    {.command = Command::Apply},
                    FileCall::copyInKernel,
                    EXDEV,
                    Outcome::Completed,
                    2},
        RefusalCase{"ApplyLargeCopyAcrossFileSystems",
                    {.command = Command::Apply, .sharing = Sharing::HardLinked, .trailingBytes = 3 << 20},
                    FileCall::copyInKernel,
                    EXDEV,
                    Outcome::Completed}),
    CaseName());

// The rewrite in place fails, and so does putting the old bytes back (the
// write over the target and the one after it fail): the copy of the old
// bytes stays beside the target and standard error names it; the new bytes'
// temporary goes.
TEST(FaultWhileRestoring, KeepsTheOldBytesBesideTheTarget) {
    Scenario scenario({.command = Command::Apply, .sharing = Sharing::HardLinked});
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());
    const platform::FileCallSet writes = platform::callSet({FileCall::writeAll});
    // The old bytes' copy is written, then the target: the last write is the one over it.
    const std::size_t rewrite = callsOfRun(scenario.args(), writes).size();
    ASSERT_GE(rewrite, 2u) << "no rewrite in place";
    scenario.reset();

    platform::Countdown countdown;
    countdown.at = rewrite;
    countdown.times = 2;
    countdown.calls = writes;
    const ToolRun run = runThroughSeam(scenario.args(), countdown).run;

    EXPECT_EQ(run.exitCode, 254);
    EXPECT_EQ(run.output, scenario.writeFailure());
    const std::vector<std::string> stray = scenario.strayEntries();
    ASSERT_EQ(stray.size(), 1u) << "only the copy of the old bytes may stay";
    const std::string kept = (scenario.dir().path() / stray[0]).string();
    EXPECT_TRUE(readBytes(kept) == scenario.oldBytes()) << kept << " does not hold the old bytes";
    const std::string detail = "morvMaterials: " + scenario.realTarget() + ": ";
    EXPECT_EQ(run.errors, detail + "could not be rewritten, nor its old contents put back; they are kept in " + kept +
                              "\n" + detail + "cannot write: Input/output error\n");
}

// ---------------------------------------------------------------------------
// A file-size limit at byte N: writes fail once the new file would pass N.

struct LimitCase {
    const char* name;
    Setup setup;
    std::size_t every = 128;  // bytes between limits, besides the named ones
};

class FaultAtByteLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FaultAtByteLimit, FailsBelowTheNewSizeAndCompletesAtIt) {
    MORV_SKIP_UNLESS(FaultTool::Prlimit);
    Scenario scenario(GetParam().setup);
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());

    const std::size_t size = scenario.newBytes().size();
    std::map<std::size_t, std::string> limits{{0, "before the first byte"}, {1, "after the first byte"},
                                              {size / 2, "half way"},       {size - 1, "one byte short"},
                                              {size, "the whole file"},     {size + 1, "room to spare"}};
    if (GetParam().setup.command == Command::Apply) {
        const BuiltMesh& layout = scenario.newLayout();
        const std::size_t section = layout.materialSectionOffset;
        const std::size_t end = layout.materialSectionEnd;
        ASSERT_LT(end, size) << "the mesh needs bytes after its material section";
        limits.emplace(section / 2, "inside the first part");
        limits.emplace(section - 1, "one byte before the material section");
        limits.emplace(section, "at the material section");
        limits.emplace(section + 1, "inside the material section's first word");
        limits.emplace((section + end) / 2, "inside the material section");
        limits.emplace(end - 1, "one byte before the trailing bytes");
        limits.emplace(end, "at the trailing bytes");
        limits.emplace((end + size) / 2, "inside the trailing bytes");
    } else {
        limits.emplace(10, "inside the header line");
        limits.emplace(200, "inside the first material");
    }
    const std::size_t chunk = MaterialTextWriter::chunkSize;
    if (size > chunk) {
        limits.emplace(chunk - 1, "one byte short of the first chunk");
        limits.emplace(chunk, "the first chunk");
        limits.emplace(chunk + 1, "one byte into the second chunk");
        limits.emplace(size - size % chunk, "the last whole chunk");
    }
    for (std::size_t n = 0; n < size; n += GetParam().every) limits.emplace(n, "every few bytes");

    RecordProperty("limits", std::to_string(limits.size()));
    for (const auto& [limit, where] : limits) {
        SCOPED_TRACE("limit " + std::to_string(limit) + " of " + std::to_string(size) + ": " + where);
        scenario.reset();
        const Outcome outcome = scenario.judge(runTool(scenario.args(), fileSizeLimit(limit)), scenario.writeFailure());
        EXPECT_EQ(outcome, limit >= size ? Outcome::Completed : Outcome::Failed);
        if (HasFailure()) break;
    }
}

// Where SIGXFSZ is not ignored by the caller, the tool still sees a write past
// the limit as a failed write: it removes its temporary and keeps the target.
TEST_P(FaultAtByteLimit, WithTheSignalLeftOnFailsTheWriteAndLeavesNoTemporary) {
    MORV_SKIP_UNLESS(FaultTool::Prlimit);
    if (kThreadSanitized) GTEST_SKIP() << kThreadSanitizerWrites << ", and is ended by the limit's signal";
    Scenario scenario(GetParam().setup);
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());
    for (const std::size_t limit : {std::size_t{0}, std::size_t{100}, scenario.newBytes().size() - 1}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        scenario.reset();
        const ToolRun run = runTool(scenario.args(), fileSizeLimitWithSignal(limit));
        EXPECT_EQ(run.exitCode, 254) << run.output;
        EXPECT_EQ(scenario.judge(run, scenario.writeFailure()), Outcome::Failed);
        EXPECT_EQ(scenario.targetState(), scenario.oldState());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultAtByteLimit,
                         ::testing::Values(LimitCase{.name = "Apply", .setup = {.command = Command::Apply}},
                                           LimitCase{.name = "Export", .setup = {.command = Command::Export}},
                                           LimitCase{.name = "ExportLarge",
                                                     .setup = {.command = Command::Export, .materialsPerLevel = 1000},
                                                     .every = 100000},
                                           LimitCase{.name = "ApplyThroughLink",
                                                     .setup = {.command = Command::Apply, .link = Link::Relative}},
                                           LimitCase{.name = "ExportThroughLink",
                                                     .setup = {.command = Command::Export, .link = Link::Relative}}),
                         CaseName());

// ---------------------------------------------------------------------------
// The target's directory on a tiny private tmpfs (tests/app/tmpfs_scenario.sh):
// no inode left for a temporary, no space left at all, or one page left.

struct TmpfsCase {
    const char* name;
    Setup setup;
    const char* room;  // as tmpfs_scenario.sh takes it
};

class FaultOnSmallFilesystem : public ::testing::TestWithParam<TmpfsCase> {};

TEST_P(FaultOnSmallFilesystem, FailsWithTheTargetUntouched) {
    MORV_SKIP_UNLESS(FaultTool::Unshare);
    const TmpfsCase& c = GetParam();
    Scenario scenario(c.setup);
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());
    ASSERT_GT(scenario.newBytes().size(), 4096u) << "one free page must not hold the new file";

    const std::string script = std::string(MORV_SOURCE_DIR) + "/tests/app/tmpfs_scenario.sh";
    const ToolRun run = runTool(scenario.args(), {"unshare", "-m", "bash", script, c.room, scenario.dataDir().string(),
                                                  (scenario.dir().path() / "stage").string()});
    const bool noInode = std::string(c.room) == "no-inode";
    EXPECT_EQ(scenario.judge(run, noInode ? scenario.createFailure() : scenario.writeFailure()), Outcome::Failed);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultOnSmallFilesystem,
    ::testing::Values(
        TmpfsCase{.name = "ApplyNoInodeForTemporary", .setup = {.command = Command::Apply}, .room = "no-inode"},
        TmpfsCase{.name = "ApplyDiskFull", .setup = {.command = Command::Apply}, .room = "no-space"},
        TmpfsCase{.name = "ApplyOnePageLeft", .setup = {.command = Command::Apply}, .room = "one-page"},
        TmpfsCase{.name = "ExportNoInodeForTemporary", .setup = {.command = Command::Export}, .room = "no-inode"},
        TmpfsCase{.name = "ExportNoInodeWithoutOldFile",
                  .setup = {.command = Command::Export, .oldFile = OldFile::Missing},
                  .room = "no-inode"},
        TmpfsCase{.name = "ExportDiskFull", .setup = {.command = Command::Export}, .room = "no-space"},
        TmpfsCase{.name = "ExportOnePageLeft", .setup = {.command = Command::Export}, .room = "one-page"}),
    CaseName());

// ---------------------------------------------------------------------------
// A target that may not be written, with permission bits that bind even root.

enum class Locked { File, Directory };

struct ReadOnlyCase {
    const char* name;
    Setup setup;
    Locked locked;  // the target itself is 0444, or its directory 0555
};

class FaultReadOnlyTarget : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(FaultReadOnlyTarget, IsRefusedAndKeepsEveryByte) {
    MORV_SKIP_UNLESS(FaultTool::PermissionsBind);
    const ReadOnlyCase& c = GetParam();
    Scenario scenario(c.setup);
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());

    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto dirReadOnly = readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const std::string target = scenario.realTarget();
    if (c.locked == Locked::File) fs::permissions(target, readOnly);
    const fs::perms targetMode = fs::exists(target) ? fs::status(target).permissions() : fs::perms::none;
    if (c.locked == Locked::Directory) fs::permissions(scenario.dataDir(), dirReadOnly);

    const ToolRun run = runTool(scenario.args(), withoutPermissionOverride());
    if (c.locked == Locked::Directory) fs::permissions(scenario.dataDir(), fs::perms::owner_all, fs::perm_options::add);

    // The message names the path as typed, not the file a link points to.
    EXPECT_EQ(scenario.judge(run, scenario.createFailure()), Outcome::Failed);
    if (fs::exists(target)) {
        EXPECT_EQ(fs::status(target).permissions(), targetMode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultReadOnlyTarget,
    ::testing::Values(
        ReadOnlyCase{.name = "ApplyReadOnlyMesh", .setup = {.command = Command::Apply}, .locked = Locked::File},
        ReadOnlyCase{
            .name = "ApplyMeshInReadOnlyDirectory", .setup = {.command = Command::Apply}, .locked = Locked::Directory},
        // A "." in the path is not tidied away in the message.
        ReadOnlyCase{.name = "ApplyReadOnlyMeshTypedWithDot",
                     .setup = {.command = Command::Apply, .typed = Typed::WithDot},
                     .locked = Locked::File},
        ReadOnlyCase{.name = "ApplyMeshInReadOnlyDirectoryTypedWithDot",
                     .setup = {.command = Command::Apply, .typed = Typed::WithDot},
                     .locked = Locked::Directory},
        ReadOnlyCase{.name = "ApplyReadOnlyMeshThroughLink",
                     .setup = {.command = Command::Apply, .link = Link::Relative},
                     .locked = Locked::File},
        ReadOnlyCase{.name = "ApplyMeshThroughLinkInReadOnlyDirectory",
                     .setup = {.command = Command::Apply, .link = Link::Relative},
                     .locked = Locked::Directory},
        ReadOnlyCase{
            .name = "ExportReadOnlyMaterialFile", .setup = {.command = Command::Export}, .locked = Locked::File},
        ReadOnlyCase{.name = "ExportMaterialFileInReadOnlyDirectory",
                     .setup = {.command = Command::Export},
                     .locked = Locked::Directory},
        ReadOnlyCase{.name = "ExportNewMaterialFileInReadOnlyDirectory",
                     .setup = {.command = Command::Export, .oldFile = OldFile::Missing},
                     .locked = Locked::Directory},
        ReadOnlyCase{.name = "ExportReadOnlyMaterialFileThroughLink",
                     .setup = {.command = Command::Export, .link = Link::Relative},
                     .locked = Locked::File}),
    CaseName());

// ---------------------------------------------------------------------------
// Symbolic links: the link stays as it was, the file it points to gets the
// new bytes and keeps its permission bits.

struct LinkCase {
    const char* name;
    Setup setup;
};

class FaultLinkedTarget : public ::testing::TestWithParam<LinkCase> {};

TEST_P(FaultLinkedTarget, ReplacesTheFileTheLinkPointsTo) {
    Scenario scenario(GetParam().setup);
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());
    const std::string target = scenario.realTarget();
    const bool existed = fs::exists(target);
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;  // 0640
    if (existed) fs::permissions(target, mode);

    EXPECT_EQ(scenario.judge(runTool(scenario.args()), ""), Outcome::Completed);
    if (existed) {
        EXPECT_EQ(fs::status(target).permissions(), mode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultLinkedTarget,
    ::testing::Values(
        LinkCase{.name = "ApplyMesh", .setup = {.command = Command::Apply, .link = Link::Relative}},
        LinkCase{.name = "ApplyMeshAbsoluteLink", .setup = {.command = Command::Apply, .link = Link::Absolute}},
        LinkCase{.name = "ExportMaterialFile", .setup = {.command = Command::Export, .link = Link::Relative}},
        LinkCase{.name = "ExportMaterialFileAbsoluteLink",
                 .setup = {.command = Command::Export, .link = Link::Absolute}},
        LinkCase{.name = "ExportDanglingLink",
                 .setup = {.command = Command::Export, .link = Link::Relative, .oldFile = OldFile::Missing}}),
    CaseName());

// ---------------------------------------------------------------------------
// What the replaced file keeps: its permission bits and, where root can
// give the file away, its owner and group.

struct ModeCase {
    const char* name;
    Setup setup;
    mode_t mode;
};

class ReplacedTarget : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ReplacedTarget, KeepsItsPermissionBitsAndOwner) {
    const ModeCase& c = GetParam();
    Scenario scenario(c.setup);
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());
    const std::string target = scenario.realTarget();
    ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(scenario.judge(runTool(scenario.args()), ""), Outcome::Completed);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    if (root) {
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReplacedTarget,
    ::testing::Values(ModeCase{.name = "ApplyGroupReadable0640", .setup = {.command = Command::Apply}, .mode = 0640},
                      ModeCase{.name = "ApplyOwnerOnly0600", .setup = {.command = Command::Apply}, .mode = 0600},
                      ModeCase{.name = "ApplyExecutable0755", .setup = {.command = Command::Apply}, .mode = 0755},
                      ModeCase{.name = "ExportGroupReadable0640", .setup = {.command = Command::Export}, .mode = 0640}),
    CaseName());

// ---------------------------------------------------------------------------
// The detail line on standard error for each kind of fault: the file as
// typed and the system's reason, byte for byte. Standard output stays the
// fixed message of each case, as judged above.

enum class Subject { Target, Text, Mesh };  // the file the detail line names

struct DetailCase {
    const char* name;
    Setup setup;
    std::optional<FaultTool> tool;  // none: the fault comes through the seam, the first call of seamCall failing
    // Sets the fault up and gives the command line that runs the tool under it.
    std::function<std::vector<std::string>(Scenario&)> arrange;
    std::function<std::string(const Scenario&)> output;
    Subject subject;
    const char* detail;  // after "morvMaterials: <file>: "
    FileCall seamCall = FileCall::count;
    std::uint32_t code = 0;  // the system's reason it fails with (0: EIO)
    bool everyCall = false;  // every call of seamCall fails, as on a device that has gone
};

class FaultDetail : public ::testing::TestWithParam<DetailCase> {};

std::string pathOf(const Scenario& scenario, Subject subject) {
    switch (subject) {
    case Subject::Target: return scenario.typedTarget();
    case Subject::Text: return scenario.materialPath();
    case Subject::Mesh: return scenario.meshPath();
    }
    return "";
}

TEST_P(FaultDetail, NamesTheFileAndTheSystemsReason) {
    const DetailCase& c = GetParam();
    if (c.tool) MORV_SKIP_UNLESS(*c.tool);
    Scenario scenario(c.setup);
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());
    platform::Countdown countdown;
    countdown.at = 1;
    if (c.everyCall) countdown.times = std::numeric_limits<std::size_t>::max();
    countdown.calls = platform::callSet({c.seamCall});
    countdown.code = c.code;
    const ToolRun run =
        c.tool ? runTool(scenario.args(), c.arrange(scenario)) : runThroughSeam(scenario.args(), countdown).run;
    fs::permissions(scenario.dataDir(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(scenario.judge(run, c.output(scenario)), Outcome::Failed);
    EXPECT_EQ(run.errors, "morvMaterials: " + pathOf(scenario, c.subject) + ": " + c.detail + "\n");
}

void makeReadOnly(const std::string& path, bool directory) {
    auto mode = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    if (directory) mode |= fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(path, mode);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultDetail,
    ::testing::Values(DetailCase{"ApplyWriteNoSpace",
                                 {Command::Apply},
                                 std::nullopt,
                                 nullptr,
                                 [](const Scenario& s) { return s.writeFailure(); },
                                 Subject::Target,
                                 "cannot write: No space left on device",
                                 FileCall::writeStream,
                                 ENOSPC},
                      DetailCase{"ExportWriteNoSpace",
                                 {Command::Export},
                                 std::nullopt,
                                 nullptr,
                                 [](const Scenario& s) { return s.writeFailure(); },
                                 Subject::Target,
                                 "cannot write: No space left on device",
                                 FileCall::writeStream,
                                 ENOSPC},
                      DetailCase{"ApplySyncFails",
                                 {Command::Apply},
                                 std::nullopt,
                                 nullptr,
                                 [](const Scenario& s) { return s.writeFailure(); },
                                 Subject::Target,
                                 "cannot sync to disk: Input/output error",
                                 FileCall::syncToDisk},
                      DetailCase{"ApplyRenameFails",
                                 {Command::Apply},
                                 std::nullopt,
                                 nullptr,
                                 [](const Scenario& s) { return s.writeFailure(); },
                                 Subject::Target,
                                 "cannot put the new file in its place: Input/output error",
                                 FileCall::renameInFolder},
                      DetailCase{"ExportRenameFails",
                                 {Command::Export},
                                 std::nullopt,
                                 nullptr,
                                 [](const Scenario& s) { return s.writeFailure(); },
                                 Subject::Target,
                                 "cannot put the new file in its place: Input/output error",
                                 FileCall::renameInFolder},
                      DetailCase{"ApplyTextReadFails",
                                 {Command::Apply},
                                 std::nullopt,
                                 nullptr,
                                 [](const Scenario&) { return textUnreadable; },
                                 Subject::Text,
                                 "cannot read: Input/output error",
                                 FileCall::readStream},
                      DetailCase{"ApplyMeshReadFails",
                                 {Command::Apply},
                                 std::nullopt,
                                 nullptr,
                                 [](const Scenario&) { return meshUnreadable; },
                                 Subject::Mesh,
                                 "cannot read: Input/output error",
                                 FileCall::readAt,
                                 0,
                                 true},
                      DetailCase{"ApplyReadOnlyMesh",
                                 {Command::Apply},
                                 FaultTool::PermissionsBind,
                                 [](Scenario& s) {
                                     makeReadOnly(s.realTarget(), false);
                                     return withoutPermissionOverride();
                                 },
                                 [](const Scenario& s) { return s.createFailure(); },
                                 Subject::Target,
                                 "may not be written: Permission denied"},
                      DetailCase{"ExportIntoReadOnlyFolder",
                                 {Command::Export},
                                 FaultTool::PermissionsBind,
                                 [](Scenario& s) {
                                     makeReadOnly(s.dataDir().string(), true);
                                     return withoutPermissionOverride();
                                 },
                                 [](const Scenario& s) { return s.createFailure(); },
                                 Subject::Target,
                                 "cannot create a new file in its folder: Permission denied"},
                      DetailCase{"ApplyUnreadableText",
                                 {Command::Apply},
                                 FaultTool::PermissionsBind,
                                 [](Scenario& s) {
                                     fs::permissions(s.materialPath(), fs::perms::owner_write);
                                     return withoutPermissionOverride();
                                 },
                                 [](const Scenario&) { return textUnreadable; },
                                 Subject::Text,
                                 "cannot open: Permission denied"},
                      DetailCase{"ApplyFileSizeLimit",
                                 {Command::Apply},
                                 FaultTool::Prlimit,
                                 [](Scenario& s) { return fileSizeLimit(s.newBytes().size() - 1); },
                                 [](const Scenario& s) { return s.writeFailure(); },
                                 Subject::Target,
                                 "cannot write: File too large"},
                      DetailCase{"ExportFileSizeLimit",
                                 {Command::Export},
                                 FaultTool::Prlimit,
                                 [](Scenario& s) { return fileSizeLimit(s.newBytes().size() - 1); },
                                 [](const Scenario& s) { return s.writeFailure(); },
                                 Subject::Target,
                                 "cannot write: File too large"}),
    CaseName());

}  // namespace
}  // namespace morv::testing
