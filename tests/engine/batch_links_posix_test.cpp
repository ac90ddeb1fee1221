// Links and look-ups at the edges of a walk, with real links and a failure
// the system gives: a link with a mesh's name that leads to nothing or loops
// is told as a FIFO is, in every command that walks folders; a mesh's text
// that cannot be looked at fails that mesh, and only a text that is not
// there (or a link to nothing, told as such) leaves it without one. A tree
// deeper than the system's path limit is walked whole, and a folder that
// cannot be entered is never left silently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/fault_tools.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TempDir;
using testing::ToolRun;

const char danglingDetail[] = "morvMaterials: ./mod/gone.staticMesh: is a link to nothing, skipped\n";
const char loopDetail[] =
    "morvMaterials: ./mod/loop.staticMesh: cannot be read, skipped: Too many levels of symbolic links\n";
const char notReadLines[] = "Not read: ./mod/gone.staticMesh\nNot read: ./mod/loop.staticMesh\n";

TEST(BatchLinks, ALinkWithAMeshNameThatLeadsNowhereIsToldByEveryWalk) {
    TempDir dir;
    fs::create_directories(dir.path() / "mod");
    fs::create_directories(dir.path() / "root");
    testing::writeBytes((dir.path() / "mod" / "good.staticMesh").string(),
                        testing::buildMesh(testing::crateExample()).bytes);
    fs::create_symlink("nothing-here.staticMesh", dir.path() / "mod" / "gone.staticMesh");
    fs::create_symlink("loop.staticMesh", dir.path() / "mod" / "loop.staticMesh");
    fs::create_symlink("nothing-here", dir.path() / "mod" / "gone.txt");  // not a mesh's name: not told
    const std::vector<std::vector<std::string>> commands = {
        {"-getMaterials", "-j", "2"},  {"-applyMaterials", "-j", "2"},       {"-replaceNames", "wood", "oak"},
        {"-listMaterials", "-j", "2"}, {"-checkTextures", "--root", "root"},
    };
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(args[0]);
        args.push_back("./mod");
        const ToolRun run = testing::runTool(args, {}, dir.path().string());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors, std::string(danglingDetail) + loopDetail);
        if (args[0] != "-listMaterials" && args[0] != "-checkTextures") {
            EXPECT_TRUE(run.output.ends_with(notReadLines)) << run.output;
        }
        EXPECT_NE(run.output.find("good.staticMesh"), std::string::npos) << "the rest is still done";
    }
}

// The name of level's folder.
std::string deepName(int level) {
    std::string name(200, 'x');
    name[0] = 'd';
    name[1] = static_cast<char>('0' + level / 10);
    name[2] = static_cast<char>('0' + level % 10);
    return name;
}

// The path of level's folder below the tree's root, as the tool prints it.
std::string deepFolder(int level) {
    std::string path;
    for (int at = 0; at <= level; ++at) path.append("/").append(deepName(at));
    return path;
}

// A mesh in every folder of a chain of 25 with 200-byte names (5,000 bytes
// deep, past the system's 4,096), made by descriptors, as no path reaches the
// deepest of them. locked (when not negative) is the level whose folder is
// made unreadable and unsearchable.
void makeDeepTree(const fs::path& root, const std::vector<std::uint8_t>& mesh, int locked = -1) {
    int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (int level = 0; level < 25; ++level) {
        char meshName[32];
        std::snprintf(meshName, sizeof meshName, "m%d.staticMesh", level);
        const int file = openat(folder, meshName, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(write(file, mesh.data(), mesh.size()), static_cast<ssize_t>(mesh.size()));
        close(file);
        const std::string name = deepName(level);
        ASSERT_EQ(mkdirat(folder, name.c_str(), 0755), 0);
        const int below = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (level == locked) {
            ASSERT_EQ(fchmodat(folder, name.c_str(), 0, 0), 0);
        }
        close(folder);
        ASSERT_GE(below, 0);
        folder = below;
    }
    close(folder);
}

// Each level's mesh and text as bytes, read through descriptors ("" for a
// file that is not there).
std::vector<std::string> deepFiles(const fs::path& root, const char* suffix) {
    std::vector<std::string> files;
    int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < 25 && folder >= 0; ++level) {
        char name[48];
        std::snprintf(name, sizeof name, "m%d.staticMesh%s", level, suffix);
        std::string bytes;
        if (const int file = openat(folder, name, O_RDONLY | O_CLOEXEC); file >= 0) {
            char buffer[4096];
            for (ssize_t got; (got = read(file, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, static_cast<std::size_t>(got));
            close(file);
        }
        files.push_back(bytes);
        const int below = openat(folder, deepName(level).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = below;
    }
    if (folder >= 0) close(folder);
    return files;
}

// Every command of the walk reaches every level, the deepest mesh's path
// 5,000 bytes long, and prints each path from the argument on as it does
// any other; what it writes lands at every level.
TEST(BatchDeepTree, EveryMeshOfATreePastThePathLimitIsDone) {
    TempDir dir;
    fs::create_directories(dir.path() / "mod");
    fs::create_directories(dir.path() / "root");
    const std::vector<std::uint8_t> mesh = testing::buildMesh(testing::crateExample()).bytes;
    makeDeepTree(dir.path() / "mod", mesh);
    struct Case {
        std::vector<std::string> args;
        const char* told;  // in standard output, once the run is done
    };
    const Case cases[] = {
        {{"-getMaterials", "-j", "2"}, "meshes done 25, unchanged 0, kept 0, without a text 0, failed 0"},
        {{"-applyMaterials", "-j", "2"}, "meshes done 0, unchanged 25, kept 0, without a text 0, failed 0"},
        {{"-replaceNames", "-j", "2", "wood", "oak"}, "meshes changed 25"},
        {{"-listMaterials", "-j", "2", "--format", "csv"}, "m24.staticMesh"},
        {{"-checkTextures", "--root", "root"}, "meshes read 25, not read 0"},
        {{"-getMaterials", "--texts", "texts"}, "meshes done 25, unchanged 0, kept 0, without a text 0, failed 0"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        SCOPED_TRACE(args[0] + " " + args[1]);
        args.push_back("mod");
        const ToolRun run = testing::runTool(args, {}, dir.path().string());
        EXPECT_EQ(run.exitCode, args[0] == "-checkTextures" ? 1 : 0);  // no texture is in the empty root
        EXPECT_EQ(run.errors, "");
        EXPECT_NE(run.output.find(c.told), std::string::npos) << run.output.substr(run.output.size() - 300);
        if (args[0] != "-checkTextures") {
            EXPECT_NE(run.output.find("mod" + deepFolder(23) + "/m24.staticMesh"), std::string::npos);
        }
    }
    const std::vector<std::string> texts = deepFiles(dir.path() / "mod", ".txt");
    const std::vector<std::string> mirrored = deepFiles(dir.path() / "texts", ".txt");
    const std::vector<std::string> meshes = deepFiles(dir.path() / "mod", "");
    ASSERT_EQ(texts.size(), 25u);
    ASSERT_EQ(mirrored.size(), 25u);
    for (std::size_t level = 0; level < 25; ++level) {
        SCOPED_TRACE(level);
        EXPECT_NE(texts[level].find("wood"), std::string::npos) << "exported before the names changed";
        EXPECT_EQ(mirrored[level].find("wood"), std::string::npos) << "exported after";
        EXPECT_NE(mirrored[level].find("oak"), std::string::npos);
        EXPECT_NE(meshes[level], std::string(mesh.begin(), mesh.end())) << "its names changed";
    }
}

// A folder the walk cannot enter is told, a detail and a Not read: line,
// and the run ends with 1; every mesh above it is still done.
TEST(BatchDeepTree, AFolderThatCannotBeEnteredIsToldNeverLeftSilently) {
    MORV_SKIP_UNLESS(testing::FaultTool::PermissionsBind);
    TempDir dir;
    fs::create_directories(dir.path() / "mod");
    fs::create_directories(dir.path() / "root");
    makeDeepTree(dir.path() / "mod", testing::buildMesh(testing::crateExample()).bytes, 22);
    const std::vector<std::vector<std::string>> commands = {
        {"-getMaterials", "-j", "2"},  {"-applyMaterials", "-j", "2"},       {"-replaceNames", "wood", "oak"},
        {"-listMaterials", "-j", "2"}, {"-checkTextures", "--root", "root"},
    };
    const std::string locked = "mod" + deepFolder(22);
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(args[0]);
        args.push_back("mod");
        const ToolRun run = testing::runTool(args, testing::withoutPermissionOverride(), dir.path().string());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors, "morvMaterials: " + locked + ": cannot be read, skipped: Permission denied\n");
        if (args[0] == "-getMaterials") {
            EXPECT_NE(run.output.find("meshes done 23,"), std::string::npos) << run.output.substr(0, 300);
        }
        if (args[0] != "-listMaterials" && args[0] != "-checkTextures") {
            EXPECT_NE(run.output.find("\nNot read: " + locked + "\n"), std::string::npos);
        }
    }
    int folder = open((dir.path() / "mod").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < 22; ++level) {
        const int below = openat(folder, deepName(level).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = below;
    }
    EXPECT_EQ(fchmodat(folder, deepName(22).c_str(), 0755, 0), 0);  // so that the test's folder can go
    close(folder);
}

// A text's folder under --texts that may not be made is told with the
// system's own reason (not the "no such file" of the open after it).
TEST(BatchTexts, AFolderThatCannotBeMadeIsToldWithItsReason) {
    MORV_SKIP_UNLESS(testing::FaultTool::PermissionsBind);
    TempDir dir;
    fs::create_directories(dir.path() / "mod" / "sub");
    testing::writeBytes((dir.path() / "mod" / "sub" / "a.staticMesh").string(),
                        testing::buildMesh(testing::crateExample()).bytes);
    fs::create_directories(dir.path() / "texts");
    fs::permissions(dir.path() / "texts", fs::perms::owner_read | fs::perms::owner_exec);
    const ToolRun run = testing::runTool({"-getMaterials", "--texts", "texts", "mod"},
                                         testing::withoutPermissionOverride(), dir.path().string());
    fs::permissions(dir.path() / "texts", fs::perms::owner_all);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("[failed] mod/sub/a.staticMesh\nERROR! Unable to write material file!\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.errors, "morvMaterials: texts/sub/a.staticMesh.txt: its folder cannot be made: Permission denied\n");
    EXPECT_TRUE(fs::is_empty(dir.path() / "texts"));
}

// strace tells how it took the path it was given.
std::string withoutStraceLines(const std::string& errors) {
    std::string kept;
    std::size_t at = 0;
    while (at < errors.size()) {
        const std::size_t end = std::min(errors.find('\n', at), errors.size() - 1) + 1;
        if (errors.compare(at, 8, "strace: ") != 0) kept.append(errors, at, end - at);
        at = end;
    }
    return kept;
}

// Each case makes ./mod/a.staticMesh's text what it names; the mesh's text
// is edited otherwise, so that a mesh applied shows.
struct LookUpCase {
    const char* name;
    void (*make)(const fs::path& text);
    bool injectEperm;
    int exitCode;
    const char* summary;
    std::string detail;
};

TEST(BatchLinks, ATextThatCannotBeLookedAtFailsItsMeshAndOnlyNoTextIsNoText) {
    const std::string text = "./mod/a.staticMesh.txt";
    const LookUpCase cases[] = {
        {"loop", [](const fs::path& t) { fs::create_symlink(t.filename(), t); }, false, 1,
         "meshes done 0, unchanged 0, kept 0, without a text 0, failed 1",
         "morvMaterials: ./mod/a.staticMesh: its text " + text +
             " cannot be looked at: Too many levels of symbolic links; nothing was done\n"},
        {"refused", [](const fs::path& t) { testing::writeText(t.string(), "geom 0\n"); }, true, 1,
         "meshes done 0, unchanged 0, kept 0, without a text 0, failed 1",
         "morvMaterials: ./mod/a.staticMesh: its text " + text +
             " cannot be looked at: Operation not permitted; nothing was done\n"},
        {"dangling", [](const fs::path& t) { fs::create_symlink("nothing-here.txt", t); }, false, 0,
         "meshes done 0, unchanged 0, kept 0, without a text 1, failed 0",
         "morvMaterials: " + text + ": is a link to nothing; its mesh is taken as without a text\n"},
        {"missing", [](const fs::path&) {}, false, 0, "meshes done 0, unchanged 0, kept 0, without a text 1, failed 0",
         ""},
    };
    for (const LookUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.injectEperm) MORV_SKIP_UNLESS(testing::FaultTool::Strace);
        TempDir dir;
        fs::create_directories(dir.path() / "mod");
        const fs::path mesh = dir.path() / "mod" / "a.staticMesh";
        testing::writeBytes(mesh.string(), testing::buildMesh(testing::crateExample()).bytes);
        c.make(dir.path() / text);
        const std::string before = readText(mesh.string());
        const std::vector<std::string> prefix =
            // From the second call on: the walk's first look at the folder's entry still works.
            c.injectEperm ? testing::injectOnPath(text, "stat,lstat,newfstatat,statx", "error=EPERM:when=2+")
                          : std::vector<std::string>{};
        for (const char* dryRun : {"-j1", "-n"}) {
            const ToolRun run = testing::runTool({"-applyMaterials", dryRun, "./mod"}, prefix, dir.path().string());
            EXPECT_EQ(run.exitCode, c.exitCode) << dryRun;
            EXPECT_EQ(withoutStraceLines(run.errors), c.detail) << dryRun;
            if (dryRun[1] == 'j') {
                EXPECT_NE(run.output.find(c.summary), std::string::npos) << run.output;
            }
        }
        EXPECT_EQ(readText(mesh.string()), before);
    }
}

}  // namespace
}  // namespace morv
