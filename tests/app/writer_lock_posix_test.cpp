// Two writers of one file: a mesh deployed as two hard links (a mod folder
// and a game folder, as mod managers do), each with a text beside it, and
// two runs that apply them at the same moment (the test holds the lock until
// both wait for it, so that they overlap in every round). The lock on the file itself
// makes the second run wait and read the mesh anew, so the mesh ends as one
// whole result. A program that holds the lock for long makes a writer give
// up with its reason; one that lets go in time is waited for.
// POSIX processes and flock: the Windows build leaves this suite out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/file_calls.h"
#include "safewrite/writer_lock.h"
#include "tests/support/case_name.h"
#include "tests/support/crate_edit.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/process.h"
#include "tests/support/seam_run.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

// The crate with a vertex block of about 1 MB, so that a rewrite takes long
// enough for the second writer to meet the first one's lock, and every name
// renamed after tag.
MeshDesc largeCrateNamed(const std::string& tag) {
    MeshDesc desc = crateExample();
    desc.vertexCount = 32000;
    for (GeomDesc& geom : desc.geoms)
        for (LevelDesc& level : geom.levels)
            for (MaterialDesc& material : level.materials) {
                material.shader = tag + "/" + material.shader;
                material.technique = tag + material.technique;
                for (std::string& texture : material.textures) texture = tag + "/textures/" + texture;
            }
    return desc;
}

struct Results {
    std::vector<std::uint8_t> original;
    std::vector<std::uint8_t> fromA;  // the mesh after text A alone
    std::vector<std::uint8_t> fromB;
    std::vector<std::uint8_t> textA;
    std::vector<std::uint8_t> textB;
};

const Results& results() {
    static const Results made = [] {
        Results r;
        r.original = buildMesh(largeCrateNamed("orig")).bytes;
        r.fromA = buildMesh(largeCrateNamed("a-long-name-from-the-mod-folder")).bytes;
        r.fromB = buildMesh(largeCrateNamed("b")).bytes;
        TempDir scratch;
        writeBytes(scratch.file("a.staticMesh"), r.fromA);
        writeBytes(scratch.file("b.staticMesh"), r.fromB);
        r.textA = exportOf(scratch.file("a.staticMesh"));
        r.textB = exportOf(scratch.file("b.staticMesh"));
        return r;
    }();
    return made;
}

struct RaceCase {
    const char* name;
    bool batch;   // -applyMaterials over each folder, else -applyMaterial on each link
    bool bFirst;  // which run starts first
};

// Holds the lock of the file at path until released or gone.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + path);
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    int descriptor() const { return fd_; }
    void release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// In a run of the tool started by the race below (a fork of this test, the
// attempt to lock replaced in its file-call table): where it marks that it
// found the lock held, a file of that name made once.
std::string busyMarker;

platform::LockAttempt markedAttempt(const platform::NativeFile& file) {
    const platform::LockAttempt attempt = platform::systemFileCalls().tryLockForWriting(file);
    if (attempt == platform::LockAttempt::Busy && !busyMarker.empty()) {
        const int fd = open(busyMarker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
        busyMarker.clear();
    }
    return attempt;
}

class TwoLinkRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(TwoLinkRace, EveryRoundEndsWithOneWholeResult) {
    const RaceCase& param = GetParam();
    const Results& r = results();
    TempDir dir;
    fs::create_directory(dir.path() / "mods");
    fs::create_directory(dir.path() / "game");
    const std::string modMesh = dir.file("mods/m.staticMesh");
    const std::string gameMesh = dir.file("game/m.staticMesh");
    writeBytes(modMesh, r.original);
    fs::create_hard_link(modMesh, gameMesh);
    writeBytes(modMesh + ".txt", r.textA);
    writeBytes(gameMesh + ".txt", r.textB);
    const std::vector<std::string> runA = param.batch
                                              ? std::vector<std::string>{"-applyMaterials", "mods"}
                                              : std::vector<std::string>{"-applyMaterial", modMesh, modMesh + ".txt"};
    const std::vector<std::string> runB = param.batch
                                              ? std::vector<std::string>{"-applyMaterials", "game"}
                                              : std::vector<std::string>{"-applyMaterial", gameMesh, gameMesh + ".txt"};
    const int done = param.batch ? 0 : 255;
    int torn = 0;
    int failedRuns = 0;
    TempDir marks;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        writeBytes(modMesh, r.original);  // over the same inode: both links see it
        // The test holds the mesh's lock until both runs have found it held:
        // then both wait on it at once, and race for it when it goes.
        HeldLock hold(modMesh);
        std::vector<std::string> marked;
        const auto start = [&](const std::vector<std::string>& args) {
            marked.push_back(marks.file("busy" + std::to_string(round) + "-" + std::to_string(marked.size())));
            return startThroughSeam(args, dir.path().string(), [&hold, marker = marked.back()] {
                close(hold.descriptor());
                busyMarker = marker;
                platform::fileCalls().tryLockForWriting = &markedAttempt;
            });
        };
        const pid_t first = start(param.bFirst ? runB : runA);
        const pid_t second = start(param.bFirst ? runA : runB);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((!fs::exists(marked[0]) || !fs::exists(marked[1])) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(fs::exists(marked[0]) && fs::exists(marked[1])) << "the two runs did not both wait for the lock";
        hold.release();
        const int firstStatus = waitForExit(first);
        const int secondStatus = waitForExit(second);
        if (firstStatus != done || secondStatus != done) ++failedRuns;
        const std::vector<std::uint8_t> mesh = readBytes(modMesh);
        if (mesh != r.fromA && mesh != r.fromB) ++torn;
        if (HasFailure()) break;
    }
    EXPECT_EQ(torn, 0) << "rounds whose mesh is neither whole result";
    EXPECT_EQ(failedRuns, 0) << "rounds where a run did not end as done";
    EXPECT_EQ(fs::hard_link_count(modMesh), 2u);
    EXPECT_EQ(readBytes(gameMesh), readBytes(modMesh));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"game", "mods"}));
    for (const char* folder : {"mods", "game"})
        for (const auto& entry : fs::directory_iterator(dir.path() / folder))
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoLinkRace,
                         ::testing::Values(RaceCase{"SingleFileModFirst", false, false},
                                           RaceCase{"SingleFileGameFirst", false, true},
                                           RaceCase{"BatchModFirst", true, false},
                                           RaceCase{"BatchGameFirst", true, true}),
                         CaseName());

// ---------------------------------------------------------------------------
// Another program holding the lock: flock on the file from this process, as
// a second run of the tool would hold it.

TEST(WriterLock, ApplyWaitsForTheHolderAndReadsTheMeshAnew) {
    const Results& r = results();
    TempDir dir;
    const std::string mesh = dir.file("m.staticMesh");
    writeBytes(mesh, r.original);
    writeBytes(mesh + ".txt", r.textB);
    // The holder rewrites the mesh in place (a version with trailing bytes)
    // and lets go after a second; the apply must keep those bytes.
    MeshDesc changed = largeCrateNamed("orig");
    changed.trailingBytes = "written by the holder";
    MeshDesc expected = largeCrateNamed("b");
    expected.trailingBytes = changed.trailingBytes;
    HeldLock lock(mesh);
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        writeBytes(mesh, buildMesh(changed).bytes);
        lock.release();
    });
    const ToolRun run = runTool({"-applyMaterial", mesh, mesh + ".txt"});
    holder.join();
    EXPECT_EQ(run.exitCode, 255) << run.output << run.errors;
    EXPECT_EQ(readBytes(mesh), buildMesh(expected).bytes);
}

struct HeldCase {
    const char* name;
    std::vector<std::string> args;  // {mesh} and {text} stand for the files
    bool lockText;                  // the text is locked, else the mesh
    int status;
    const char* failureLine;
};

class LockHeldThroughout : public ::testing::TestWithParam<HeldCase> {};

TEST_P(LockHeldThroughout, TheWriterGivesUpAndChangesNothing) {
    const HeldCase& param = GetParam();
    const Results& r = results();
    TempDir dir;
    const std::string mesh = dir.file("m.staticMesh");
    const std::string text = mesh + ".txt";
    writeBytes(mesh, r.original);
    writeBytes(text, r.textB);
    std::vector<std::string> args;
    for (const std::string& arg : param.args) args.push_back(arg == "{mesh}" ? mesh : arg == "{text}" ? text : arg);
    const HeldLock lock(param.lockText ? text : mesh);
    // The lock's wait shortened to a quarter of a second in the tool's process.
    const std::chrono::milliseconds wait{250};
    const auto started = std::chrono::steady_clock::now();
    const ToolRun run = runThroughSeam(args, {}, dir.path().string(), [wait] { WriterLock::setWait(wait); }).run;
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.exitCode, param.status);
    EXPECT_NE(run.output.find(param.failureLine), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("another program is writing the file (waited 0.25 s for it to finish)"),
              std::string::npos)
        << run.errors;
    EXPECT_GE(waited, wait) << "gave up before the wait was over";
    EXPECT_EQ(readBytes(mesh), r.original);
    EXPECT_EQ(readBytes(text), r.textB);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"m.staticMesh", "m.staticMesh.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Writers, LockHeldThroughout,
    ::testing::Values(
        HeldCase{"Apply", {"-applyMaterial", "{mesh}", "{text}"}, false, 254, "ERROR! Unable to update mesh file!"},
        HeldCase{"BatchApply", {"-applyMaterials", "{mesh}"}, false, 1, "[failed] "},
        HeldCase{"ExportOverItsText",
                 {"-getMaterial", "{mesh}", "{text}"},
                 true,
                 254,
                 "ERROR! Unable to write material file!"}),
    CaseName());

// ---------------------------------------------------------------------------
// Readers beside a writer: each round one run rewrites the hard-linked mesh
// in place through its game link (the other text each round) while a
// reading command reads it through the mod link. The reader takes the
// shared form of the lock, so it ends as done with what one whole mesh
// gives, never with torn bytes.

struct ReaderCase {
    const char* name;
    std::vector<std::string> args;  // {mesh} stands for the mod link, {out} for a file to export to
    int done;
    const char* gives;  // the file whose bytes it gives, or nullptr for its standard output
};

class ReaderBesideWriter : public ::testing::TestWithParam<ReaderCase> {};

// What the reader gives: its exit status and its output.
std::pair<int, std::string> readerRun(const ReaderCase& param, const TempDir& dir, const std::string& mesh) {
    const std::string out = dir.file("out.txt");
    std::vector<std::string> args;
    for (const std::string& arg : param.args) args.push_back(arg == "{mesh}" ? mesh : arg == "{out}" ? out : arg);
    const std::string listing = dir.file("listing");
    const int fd = open(listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + listing);
    const pid_t reader = startTool(args, dir.path().string(), fd);
    close(fd);
    const int status = waitForExit(reader);
    return {status, readText(param.gives ? dir.file(param.gives) : listing)};
}

TEST_P(ReaderBesideWriter, NeverReadsATornMesh) {
    const ReaderCase& param = GetParam();
    const Results& r = results();
    TempDir dir;
    fs::create_directory(dir.path() / "mods");
    fs::create_directory(dir.path() / "game");
    fs::create_directory(dir.path() / "root");
    const std::string modMesh = dir.file("mods/m.staticMesh");
    const std::string gameMesh = dir.file("game/m.staticMesh");
    writeBytes(dir.file("a.txt"), r.textA);
    writeBytes(dir.file("b.txt"), r.textB);
    writeBytes(modMesh + ".txt", r.textA);
    // What a whole mesh gives the reader, after text A and after text B.
    writeBytes(modMesh, r.fromA);
    const std::pair<int, std::string> fromA = readerRun(param, dir, modMesh);
    writeBytes(modMesh, r.fromB);
    const std::pair<int, std::string> fromB = readerRun(param, dir, modMesh);
    ASSERT_EQ(fromA.first, param.done);
    ASSERT_NE(fromA.second, fromB.second);
    fs::create_hard_link(modMesh, gameMesh);  // two links: every apply rewrites in place

    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    int failedReads = 0;
    int tornReads = 0;
    int failedWrites = 0;
    for (int round = 0; round < 200; ++round) {
        const std::string text = dir.file(round % 2 == 0 ? "a.txt" : "b.txt");
        const pid_t writer = startTool({"-applyMaterial", gameMesh, text}, dir.path().string(), null);
        const std::pair<int, std::string> read = readerRun(param, dir, modMesh);
        if (waitForExit(writer) != 255) ++failedWrites;
        if (read.first != param.done) {
            ++failedReads;
        } else if (read.second != fromA.second && read.second != fromB.second) {
            ++tornReads;
        }
    }
    close(null);
    EXPECT_EQ(failedReads, 0) << "rounds whose reader failed";
    EXPECT_EQ(tornReads, 0) << "rounds whose reader gave what no whole mesh gives";
    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(fs::hard_link_count(modMesh), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, ReaderBesideWriter,
    ::testing::Values(
        ReaderCase{"ListMaterials", {"-listMaterials", "{mesh}"}, 0, nullptr},
        ReaderCase{"CheckTextures", {"-checkTextures", "--root", "root", "{mesh}"}, 1, nullptr},
        ReaderCase{"GetMaterial", {"-getMaterial", "{mesh}", "{out}"}, 255, "out.txt"},
        ReaderCase{"GetMaterials", {"-getMaterials", "-f", "--texts", "texts", "{mesh}"}, 0, "texts/m.staticMesh.txt"},
        ReaderCase{"CheckMaterial", {"-checkMaterial", "{mesh}", "a.txt"}, 0, nullptr}),
    CaseName());

}  // namespace
}  // namespace morv::testing
