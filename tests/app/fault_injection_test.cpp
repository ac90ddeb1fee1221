// Both commands under real faults: a write, sync, close or rename that fails
// or kills the tool at each call in turn, a file-size limit at every
// interesting byte, a directory without room for a temporary, a target that
// may not be written, and paths that are directories or symbolic links.
// After every fault the target holds all its old bytes or all its new ones
// and no temporary is left behind; a killed run may leave a temporary, but
// the target is still whole.
// These faults are injected with Linux tools (strace, prlimit, capsh,
// unshare); on Windows the file is empty.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The fault tools, and whether this machine can use them.

enum class Tool { Strace, Prlimit, Capsh, Unshare };

bool shellSucceeds(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

const char* const kDropPermissionOverride = "--drop=cap_dac_override,cap_dac_read_search";

// Empty when the tool works here, else the reason it does not.
std::string probeTool(Tool tool) {
    switch (tool) {
    case Tool::Strace:
        if (!shellSucceeds("command -v strace")) return "strace is not installed (Debian package strace)";
        if (!shellSucceeds("strace -f -qq -o /dev/null -e inject=write:error=ENOSPC:when=1 true"))
            return "strace cannot trace and inject faults here (is ptrace allowed?)";
        return "";
    case Tool::Prlimit:
        if (!shellSucceeds("command -v prlimit")) return "prlimit is not installed (Debian package util-linux)";
        if (!shellSucceeds("prlimit --fsize=1 true")) return "prlimit cannot set a file-size limit here";
        return "";
    case Tool::Capsh: {
        if (!shellSucceeds("command -v capsh")) return "capsh is not installed (Debian package libcap2-bin)";
        if (!shellSucceeds(std::string("capsh ") + kDropPermissionOverride + " -- -c true"))
            return "capsh cannot drop capabilities here (the tests need root)";
        TempDir dir;
        const std::string probe = dir.file("probe");
        writeText(probe, "x");
        fs::permissions(probe, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        if (shellSucceeds(std::string("capsh ") + kDropPermissionOverride + " -- -c " + quoted(": >> " + quoted(probe))))
            return "a 0444 file stays writable without CAP_DAC_OVERRIDE here";
        return "";
    }
    case Tool::Unshare: {
        if (!shellSucceeds("command -v unshare")) return "unshare is not installed (Debian package util-linux)";
        TempDir dir;
        if (!shellSucceeds("unshare -m sh -c " +
                           quoted("mount -t tmpfs -o size=64k,nr_inodes=4 tmpfs " + quoted(dir.path().string()))))
            return "unshare -m with a private tmpfs mount is not permitted here (needs root in a mount-capable sandbox)";
        return "";
    }
    }
    return "unknown tool";
}

const std::string& toolMissing(Tool tool) {
    static std::map<Tool, std::string> known;
    auto found = known.find(tool);
    if (found == known.end()) found = known.emplace(tool, probeTool(tool)).first;
    return found->second;
}

#define SKIP_UNLESS_TOOL(tool)                                                      \
    do {                                                                            \
        if (const std::string& why = toolMissing(tool); !why.empty()) GTEST_SKIP() << why; \
    } while (false)

// The start of a command line that runs strace. A sanitizer build's leak
// checker cannot run under ptrace, so it is switched off for traced runs.
std::vector<std::string> straceCommand() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return {"env", std::string("ASAN_OPTIONS=") + (options ? options : "") + ":detect_leaks=0", "strace", "-f",
            "-qq"};
}

// strace failing or killing the tool at the when-th of the given calls.
std::vector<std::string> injectAt(const std::string& syscalls, const std::string& action, std::size_t when) {
    std::vector<std::string> command = straceCommand();
    command.insert(command.end(), {"-o", "/dev/null", "-e",
                                   "inject=" + syscalls + ":" + action + ":when=" + std::to_string(when)});
    return command;
}

std::vector<std::string> traceTo(const std::string& syscalls, const std::string& logPath) {
    std::vector<std::string> command = straceCommand();
    command.insert(command.end(), {"-o", logPath, "-e", "trace=" + syscalls});
    return command;
}

// How many of the given calls a log from traceTo holds. Lines begin with the
// process id under -f.
std::size_t countCalls(const std::string& logPath, const std::string& syscalls) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= syscalls.size();) {
        std::size_t end = syscalls.find(',', start);
        if (end == std::string::npos) end = syscalls.size();
        std::string name = syscalls.substr(start, end - start);
        if (!name.empty() && name[0] == '?') name.erase(0, 1);
        names.push_back(name + "(");
        start = end + 1;
    }
    std::size_t count = 0;
    const std::string log = readText(logPath);
    for (std::size_t start = 0; start < log.size();) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::size_t at = start;
        while (at < end && (std::isdigit(static_cast<unsigned char>(log[at])) != 0 || log[at] == ' ')) ++at;
        for (const std::string& name : names)
            if (log.compare(at, name.size(), name) == 0) ++count;
        start = end + 1;
    }
    return count;
}

// Writes beyond byte limit fail with EFBIG; SIGXFSZ is ignored so that the
// tool sees the error instead of dying of it.
std::vector<std::string> fileSizeLimit(std::size_t limit) {
    return {"bash", "-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(limit) + " \"$0\" \"$@\""};
}

// Root without the rights to ignore permission bits.
std::vector<std::string> withoutPermissionOverride() {
    return {"capsh", kDropPermissionOverride, "--", "-c", "exec \"$0\" \"$@\""};
}

// ---------------------------------------------------------------------------
// The files of one fault: a mesh of a few KB with bytes after its material
// section, a text that changes every name and type, and the target whose
// bytes are watched (the mesh for apply, the material file for export).

enum class Command { Apply, Export };

// About 13 KB: the first part and the new material section are each longer
// than stdio's 4 KB buffer and 3000 trailing bytes follow, so the rewrite
// takes four writes, which end inside the first part, the material section,
// the trailing bytes and (at the flush) the end of the file.
MeshDesc faultMesh(const std::string& edit) {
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
            for (int m = 0; m < 3; ++m) {
                std::string id = "g";
                id.append(std::to_string(g)).append("l").append(std::to_string(l)).append("m").append(std::to_string(m));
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
    for (int i = 0; i < 3000; ++i) desc.trailingBytes.push_back(static_cast<char>((i * 7 + 3) % 256));
    return desc;
}

const char* const kMeshName = "fault.staticMesh";
const char* const kTextName = "fault.txt";
const char* const kExportFailure = "ERROR! Unable to write material file!\n";

enum class Outcome { Completed, Failed, Killed, Unexpected };

class Scenario {
public:
    Scenario(Command command, bool viaLink, bool targetExists)
        : command_(command), viaLink_(viaLink), oldExists_(command == Command::Apply || targetExists) {}

    // Builds the reference bytes and leaves the old state in place. Call with
    // ASSERT_NO_FATAL_FAILURE.
    void prepare() {
        const BuiltMesh original = buildMesh(faultMesh(""));
        const BuiltMesh edited = buildMesh(faultMesh("_edited_to_a_longer_name"));
        original_ = original.bytes;
        // A text for the edited mesh, as a user's edit of the export would be.
        const std::string editedMesh = (scratch_.path() / "edited.staticMesh").string();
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
        if (viaLink_) fs::create_symlink(linkText(), linkPath());
    }

    std::string meshPath() const {
        return command_ == Command::Apply && viaLink_ ? linkPath() : data(kMeshName);
    }
    std::string materialPath() const {
        return command_ == Command::Export && viaLink_ ? linkPath() : data(kTextName);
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
        std::vector<std::string> stray;
        for (const auto& entry : fs::directory_iterator(dataDir()))
            if (expected.count(entry.path().filename().string()) == 0) stray.push_back("data/" + entry.path().filename().string());
        for (const auto& entry : fs::directory_iterator(linkDir()))
            if (!viaLink_ || entry.path() != fs::path(linkPath())) stray.push_back("links/" + entry.path().filename().string());
        return stray;
    }

    void expectLinkIntact() const {
        if (!viaLink_) return;
        EXPECT_TRUE(fs::is_symlink(linkPath())) << linkPath() << " is no longer a symbolic link";
        std::error_code error;
        EXPECT_EQ(fs::read_symlink(linkPath(), error).string(), linkText());
    }

    // Checks one run under a fault and tells how it ended.
    Outcome judge(const ToolRun& run, const std::string& failureMessage) const {
        expectLinkIntact();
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
            EXPECT_TRUE(state == oldState() || state == "new") << state;
            // A killed run may leave its temporary, and nothing else.
            for (const std::string& entry : strayEntries())
                EXPECT_TRUE(entry.rfind("data/.", 0) == 0 && entry.size() > 4 && entry.substr(entry.size() - 4) == ".tmp")
                    << entry;
            return Outcome::Killed;
        }
        ADD_FAILURE() << "exit status " << run.exitCode << ", output:\n" << run.output;
        return Outcome::Unexpected;
    }

private:
    std::string data(const char* name) const { return (dataDir() / name).string(); }
    fs::path linkDir() const { return dir_.path() / "links"; }
    std::string linkPath() const {
        return (linkDir() / (command_ == Command::Apply ? kMeshName : kTextName)).string();
    }
    std::string linkText() const { return std::string("../data/") + (command_ == Command::Apply ? kMeshName : kTextName); }

    Command command_;
    bool viaLink_;
    bool oldExists_;
    TempDir dir_;
    TempDir scratch_;
    std::vector<std::uint8_t> original_;
    std::vector<std::uint8_t> editedText_;
    std::vector<std::uint8_t> old_;
    std::vector<std::uint8_t> new_;
    BuiltMesh newLayout_;
};

// ---------------------------------------------------------------------------
// A fault at the K-th call of a system call, for K = 1, 2, ... until the
// command runs past its last such call and completes.

constexpr std::size_t kEveryCall = static_cast<std::size_t>(-1);

struct StepCase {
    const char* name;
    Command command;
    const char* syscalls;
    const char* action;      // "error=..." fails the call, "signal=KILL" kills the tool there
    std::size_t stopsAtLeast;  // steps that must stop the command, or kEveryCall
    bool viaLink = false;
    bool targetExists = true;  // export: a material file is there before
    // Skip the calls the dynamic loader makes before the tool starts (it
    // gives up on a failed close of a library, before any file is touched).
    bool afterStartup = false;
    // When set, how each step must end, one letter a call: F failed, o killed
    // with the old target, n killed with the new one in place.
    const char* steps = nullptr;
};

class FaultAtEachCall : public ::testing::TestWithParam<StepCase> {};

TEST_P(FaultAtEachCall, LeavesTheTargetOldOrNewAndNoTemporary) {
    SKIP_UNLESS_TOOL(Tool::Strace);
    const StepCase& c = GetParam();
    Scenario scenario(c.command, c.viaLink, c.targetExists);
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());

    const std::string log = scenario.dir().file("calls.log");
    const ToolRun traced = runTool(scenario.args(), traceTo(c.syscalls, log));
    ASSERT_EQ(traced.exitCode, 255) << traced.output;
    const std::size_t calls = countCalls(log, c.syscalls);
    fs::remove(log);
    ASSERT_GE(calls, 1u) << "the command makes no " << c.syscalls << " call to fault";
    ASSERT_LE(calls, 200u) << "too many steps for a small file";
    if (std::string(c.syscalls) == "write") {
        EXPECT_GE(calls, 2u) << "the fixture should need several writes, so that one fails inside the file";
    }

    std::size_t startup = 0;
    if (c.afterStartup) {
        // The usage text opens no file: its calls are the loader's.
        ASSERT_EQ(runTool({}, traceTo(c.syscalls, log)).exitCode, 0);
        startup = countCalls(log, c.syscalls);
        fs::remove(log);
        ASSERT_LT(startup, calls);
    }

    const bool kills = std::string(c.action).find("KILL") != std::string::npos;
    std::size_t stopped = 0;
    std::string seen;
    for (std::size_t k = startup + 1; k <= calls + 1; ++k) {
        SCOPED_TRACE("fault at call " + std::to_string(k) + " of " + std::to_string(calls));
        scenario.reset();
        const ToolRun run = runTool(scenario.args(), injectAt(c.syscalls, c.action, k));
        const Outcome outcome = scenario.judge(run, scenario.writeFailure());
        if (k == calls + 1) {
            EXPECT_EQ(outcome, Outcome::Completed) << "a fault past the last call must not stop the command";
        } else if (outcome == Outcome::Failed || outcome == Outcome::Killed) {
            ++stopped;
            EXPECT_EQ(outcome, kills ? Outcome::Killed : Outcome::Failed);
        }
        if (k <= calls) {
            if (outcome == Outcome::Killed) {
                seen += scenario.targetState() == "new" ? 'n' : 'o';
            } else {
                seen += outcome == Outcome::Failed ? 'F' : outcome == Outcome::Completed ? 'C' : '?';
            }
        }
        if (HasFailure()) break;  // one broken step tells enough
    }
    if (c.steps != nullptr) {
        EXPECT_EQ(seen, c.steps);
    }
    RecordProperty("calls", std::to_string(calls - startup));
    RecordProperty("steps", seen);
    RecordProperty("stopped", std::to_string(stopped));
    if (c.stopsAtLeast == kEveryCall) {
        EXPECT_EQ(stopped, calls - startup) << "every " << c.syscalls << " call matters";
    } else {
        EXPECT_GE(stopped, c.stopsAtLeast);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultAtEachCall,
    ::testing::Values(
        StepCase{"ApplyWriteFails", Command::Apply, "write", "error=ENOSPC", kEveryCall},
        StepCase{"ApplyWriteKilled", Command::Apply, "write", "signal=KILL", kEveryCall},
        // The file is synced before the rename; the directory after it, as a
        // best effort, so a failure there no longer stops the command.
        StepCase{"ApplySyncFails", Command::Apply, "fsync,fdatasync", "error=EIO", 1, false, true, false, "FC"},
        StepCase{"ApplySyncKilled", Command::Apply, "fsync,fdatasync", "signal=KILL", kEveryCall, false, true, false,
                 "on"},
        // Closes of files only read (and the loader's) do not matter; the temporary's does.
        StepCase{"ApplyCloseFails", Command::Apply, "close", "error=EIO", 1, false, true, true},
        StepCase{"ApplyCloseKilled", Command::Apply, "close", "signal=KILL", kEveryCall},
        StepCase{"ApplyRenameFails", Command::Apply, "?rename,?renameat,?renameat2", "error=EXDEV", kEveryCall},
        StepCase{"ApplyRenameKilled", Command::Apply, "?rename,?renameat,?renameat2", "signal=KILL", kEveryCall},
        StepCase{"ApplyWriteFailsThroughLink", Command::Apply, "write", "error=ENOSPC", kEveryCall, true},
        StepCase{"ApplyRenameFailsThroughLink", Command::Apply, "?rename,?renameat,?renameat2", "error=EXDEV",
                 kEveryCall, true},
        StepCase{"ExportWriteFails", Command::Export, "write", "error=ENOSPC", kEveryCall},
        StepCase{"ExportWriteFailsWithoutOldFile", Command::Export, "write", "error=ENOSPC", kEveryCall, false,
                 false},
        StepCase{"ExportWriteKilled", Command::Export, "write", "signal=KILL", kEveryCall},
        StepCase{"ExportCloseFails", Command::Export, "close", "error=EIO", 1, false, true, true},
        StepCase{"ExportCloseKilled", Command::Export, "close", "signal=KILL", kEveryCall},
        StepCase{"ExportRenameFails", Command::Export, "?rename,?renameat,?renameat2", "error=EXDEV", kEveryCall},
        StepCase{"ExportRenameKilled", Command::Export, "?rename,?renameat,?renameat2", "signal=KILL", kEveryCall},
        StepCase{"ExportWriteFailsThroughLink", Command::Export, "write", "error=ENOSPC", kEveryCall, true},
        StepCase{"ExportWriteFailsThroughDanglingLink", Command::Export, "write", "error=ENOSPC", kEveryCall, true,
                 false}),
    CaseName());

// ---------------------------------------------------------------------------
// A file-size limit at byte N: writes fail once the new file would pass N.

struct LimitCase {
    const char* name;
    Command command;
    bool viaLink = false;
};

class FaultAtByteLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FaultAtByteLimit, FailsBelowTheNewSizeAndCompletesAtIt) {
    SKIP_UNLESS_TOOL(Tool::Prlimit);
    const LimitCase& c = GetParam();
    Scenario scenario(c.command, c.viaLink, true);
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());

    const std::size_t size = scenario.newBytes().size();
    std::map<std::size_t, std::string> limits{{0, "before the first byte"},
                                              {1, "after the first byte"},
                                              {size / 2, "half way"},
                                              {size - 1, "one byte short"},
                                              {size, "the whole file"},
                                              {size + 1, "room to spare"}};
    if (c.command == Command::Apply) {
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
    }
    for (std::size_t n = 0; n < size; n += 128) limits.emplace(n, "every 128 bytes");

    RecordProperty("limits", std::to_string(limits.size()));
    for (const auto& [limit, where] : limits) {
        SCOPED_TRACE("limit " + std::to_string(limit) + " of " + std::to_string(size) + ": " + where);
        scenario.reset();
        const Outcome outcome = scenario.judge(runTool(scenario.args(), fileSizeLimit(limit)), scenario.writeFailure());
        EXPECT_EQ(outcome, limit >= size ? Outcome::Completed : Outcome::Failed);
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultAtByteLimit,
                         ::testing::Values(LimitCase{"Apply", Command::Apply}, LimitCase{"Export", Command::Export},
                                           LimitCase{"ApplyThroughLink", Command::Apply, true},
                                           LimitCase{"ExportThroughLink", Command::Export, true}),
                         CaseName());

// ---------------------------------------------------------------------------
// The target's directory on a tiny private tmpfs: no inode left for a
// temporary, no space left at all, or one page left.

enum class Room { NoInode, NoSpace, OnePage };

struct TmpfsCase {
    const char* name;
    Command command;
    Room room;
    bool targetExists = true;
};

class FaultOnSmallFilesystem : public ::testing::TestWithParam<TmpfsCase> {};

TEST_P(FaultOnSmallFilesystem, FailsWithTheTargetUntouched) {
    SKIP_UNLESS_TOOL(Tool::Unshare);
    const TmpfsCase& c = GetParam();
    Scenario scenario(c.command, false, c.targetExists);
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());
    ASSERT_GT(scenario.newBytes().size(), 4096u) << "one free page must not hold the new file";

    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scenario.dataDir())) ++files;
    const std::string data = quoted(scenario.dataDir().string());
    const std::string stage = quoted((scenario.dir().path() / "stage").string());
    const std::string filler = quoted((scenario.dataDir() / "filler").string());
    // The root directory takes one inode, each file one more.
    const std::string options =
        c.room == Room::NoInode ? "size=1m,nr_inodes=" + std::to_string(files + 1) : std::string("size=64k");
    std::string fill;
    if (c.room != Room::NoInode) fill = "dd if=/dev/zero of=" + filler + " bs=4096 2>/dev/null; ";
    if (c.room == Room::OnePage) fill += "truncate -s -4096 " + filler + " || exit 99; ";
    // Mount over the data directory, run there, then put what the tmpfs held
    // at the end back into the real directory for the checks.
    const std::string script =
        "mkdir " + stage + " && cp -a " + data + "/. " + stage + " || exit 99; " +
        "mount -t tmpfs -o " + options + " tmpfs " + data + " || { echo 'mount failed'; exit 99; }; " +
        "cp -a " + stage + "/. " + data + " || { echo 'copy failed'; exit 99; }; " + fill +
        "\"$0\" \"$@\"; status=$?; rm -f " + filler + "; rm -rf " + stage + "; mkdir " + stage + "; cp -a " + data +
        "/. " + stage + "; umount " + data + " && find " + data + " -mindepth 1 -delete && cp -a " + stage + "/. " +
        data + " && rm -rf " + stage + " || { echo 'restore failed'; exit 99; }; exit $status";

    const ToolRun run = runTool(scenario.args(), {"unshare", "-m", "bash", "-c", script});
    const std::string expected = c.room == Room::NoInode ? scenario.createFailure() : scenario.writeFailure();
    EXPECT_EQ(scenario.judge(run, expected), Outcome::Failed);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultOnSmallFilesystem,
                         ::testing::Values(TmpfsCase{"ApplyNoInodeForTemporary", Command::Apply, Room::NoInode},
                                           TmpfsCase{"ApplyDiskFull", Command::Apply, Room::NoSpace},
                                           TmpfsCase{"ApplyOnePageLeft", Command::Apply, Room::OnePage},
                                           TmpfsCase{"ExportNoInodeForTemporary", Command::Export, Room::NoInode},
                                           TmpfsCase{"ExportNoInodeWithoutOldFile", Command::Export, Room::NoInode,
                                                     false},
                                           TmpfsCase{"ExportDiskFull", Command::Export, Room::NoSpace},
                                           TmpfsCase{"ExportOnePageLeft", Command::Export, Room::OnePage}),
                         CaseName());

// ---------------------------------------------------------------------------
// A target that may not be written, with permission bits that bind even root.

struct ReadOnlyCase {
    const char* name;
    Command command;
    bool readOnlyFile;       // the target itself is 0444
    bool readOnlyDirectory;  // its directory is 0555
    bool viaLink = false;
    bool targetExists = true;
};

class FaultReadOnlyTarget : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(FaultReadOnlyTarget, IsRefusedAndKeepsEveryByte) {
    SKIP_UNLESS_TOOL(Tool::Capsh);
    const ReadOnlyCase& c = GetParam();
    Scenario scenario(c.command, c.viaLink, c.targetExists);
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());

    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto dirReadOnly = readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const std::string target = scenario.realTarget();
    if (c.readOnlyFile) fs::permissions(target, readOnly);
    const fs::perms targetMode = fs::exists(target) ? fs::status(target).permissions() : fs::perms::none;
    if (c.readOnlyDirectory) fs::permissions(scenario.dataDir(), dirReadOnly);

    const ToolRun run = runTool(scenario.args(), withoutPermissionOverride());
    if (c.readOnlyDirectory) fs::permissions(scenario.dataDir(), fs::perms::owner_all, fs::perm_options::add);

    EXPECT_EQ(scenario.judge(run, scenario.createFailure()), Outcome::Failed);
    if (fs::exists(target)) {
        EXPECT_EQ(fs::status(target).permissions(), targetMode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultReadOnlyTarget,
    ::testing::Values(ReadOnlyCase{"ApplyReadOnlyMesh", Command::Apply, true, false},
                      ReadOnlyCase{"ApplyMeshInReadOnlyDirectory", Command::Apply, false, true},
                      // The message names the path as typed, not the file the link points to.
                      ReadOnlyCase{"ApplyReadOnlyMeshThroughLink", Command::Apply, true, false, true},
                      ReadOnlyCase{"ApplyMeshThroughLinkInReadOnlyDirectory", Command::Apply, false, true, true},
                      ReadOnlyCase{"ExportReadOnlyMaterialFile", Command::Export, true, false},
                      ReadOnlyCase{"ExportMaterialFileInReadOnlyDirectory", Command::Export, false, true},
                      ReadOnlyCase{"ExportNewMaterialFileInReadOnlyDirectory", Command::Export, false, true, false,
                                   false},
                      ReadOnlyCase{"ExportReadOnlyMaterialFileThroughLink", Command::Export, true, false, true}),
    CaseName());

// ---------------------------------------------------------------------------
// Symbolic links: the link stays, the file it points to gets the new bytes.

struct LinkCase {
    const char* name;
    Command command;
    bool targetExists = true;
};

class FaultLinkedTarget : public ::testing::TestWithParam<LinkCase> {};

TEST_P(FaultLinkedTarget, ReplacesTheFileTheLinkPointsTo) {
    const LinkCase& c = GetParam();
    Scenario scenario(c.command, true, c.targetExists);
    ASSERT_NO_FATAL_FAILURE(scenario.prepare());
    EXPECT_EQ(scenario.judge(runTool(scenario.args()), ""), Outcome::Completed);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultLinkedTarget,
                         ::testing::Values(LinkCase{"ApplyMesh", Command::Apply},
                                           LinkCase{"ExportMaterialFile", Command::Export},
                                           LinkCase{"ExportDanglingLink", Command::Export, false}),
                         CaseName());

// ---------------------------------------------------------------------------
// A directory where a file is expected.

struct DirectoryCase {
    const char* name;
    Command command;
    bool meshIsDirectory;  // else the material path is the directory
    const char* output;
};

class FaultDirectoryPath : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(FaultDirectoryPath, FailsAndLeavesEverythingAsItWas) {
    const DirectoryCase& c = GetParam();
    TempDir dir;
    const std::string directory = dir.file(c.meshIsDirectory ? "folder.staticMesh" : "folder.txt");
    fs::create_directory(directory);
    const std::vector<std::uint8_t> inside{1, 2, 3, 4};
    writeBytes((fs::path(directory) / "inside").string(), inside);

    const std::string mesh = c.meshIsDirectory ? directory : dir.file(kMeshName);
    const std::string text = c.meshIsDirectory ? dir.file(kTextName) : directory;
    const std::vector<std::uint8_t> meshBytes = buildMesh(faultMesh("")).bytes;
    const std::string oldText = "// an earlier export\n";
    if (!c.meshIsDirectory) writeBytes(mesh, meshBytes);
    if (c.meshIsDirectory) writeText(text, oldText);

    const ToolRun run = runTool({c.command == Command::Apply ? "-applyMaterial" : "-getMaterial", mesh, text});
    EXPECT_EQ(run.exitCode, 254);
    EXPECT_EQ(run.output, c.output);
    EXPECT_TRUE(fs::is_directory(directory));
    std::vector<std::string> insideNow;
    for (const auto& entry : fs::directory_iterator(directory)) insideNow.push_back(entry.path().filename().string());
    EXPECT_EQ(insideNow, std::vector<std::string>{"inside"});
    EXPECT_EQ(readBytes((fs::path(directory) / "inside").string()), inside);
    const std::string other = c.meshIsDirectory ? text : mesh;
    std::vector<std::string> expected{fs::path(other).filename().string(), fs::path(directory).filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    if (c.meshIsDirectory) {
        EXPECT_EQ(readText(text), oldText);
    } else {
        EXPECT_EQ(readBytes(mesh), meshBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultDirectoryPath,
    ::testing::Values(DirectoryCase{"ApplyMeshPathIsDirectory", Command::Apply, true,
                                    "ERROR! FILE OPEN FAILED!\nERROR! Unable to update mesh file!\n"},
                      DirectoryCase{"ExportMeshPathIsDirectory", Command::Export, true,
                                    "ERROR! FILE OPEN FAILED!\nERROR! Unable to import mesh!\n"},
                      DirectoryCase{"ExportMaterialPathIsDirectory", Command::Export, false, kExportFailure}),
    CaseName());

}  // namespace
}  // namespace morv::testing

#endif  // !_WIN32
