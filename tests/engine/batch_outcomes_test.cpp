// The outcomes of a batch besides done and failed: an edited text kept (and
// replaced with --force), a mesh that its text does not change left alone, a
// mesh without a text passed over, a dry run that tells exactly what an apply
// then does, texts kept apart from the meshes, a mesh reached twice, and the
// quiet report. "Left alone" is checked by each file's bytes, time of last
// change and identity (and on POSIX its status change time), and each
// folder's time, so that no temporary came and went either.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "platform/platform.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TempDir;
using testing::ToolRun;

// The file as the tool finds it, and how it must stay when left alone.
struct FileState {
    std::string bytes;  // empty for a folder
    long long time = 0;
    platform::FileIdentity identity;
    long long statusChange = 0;  // POSIX only

    bool operator==(const FileState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FileState& state) {
    return out << state.bytes.size() << " bytes, time " << state.time << ", index " << state.identity.index
               << ", status change " << state.statusChange;
}

FileState stateOf(const fs::path& path) {
    FileState state;
    if (fs::is_regular_file(path)) state.bytes = readText(path.string());
    state.time = static_cast<long long>(fs::last_write_time(path).time_since_epoch().count());
    EXPECT_TRUE(platform::identityOf(path.string().c_str(), state.identity)) << path;
#if !defined(_WIN32)
    struct stat info {};
    EXPECT_EQ(stat(path.string().c_str(), &info), 0);
    state.statusChange = static_cast<long long>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
#endif
    return state;
}

// Every file and folder below root, and root itself, by relative path.
std::map<std::string, FileState> statesBelow(const fs::path& root) {
    std::map<std::string, FileState> states{{".", stateOf(root)}};
    for (const auto& entry : fs::recursive_directory_iterator(root))
        states[fs::relative(entry.path(), root).generic_string()] = stateOf(entry.path());
    return states;
}

// Runs the tool in the test's folder, where the meshes are below "mod".
class BatchOutcome : public ::testing::Test {
protected:
    ToolRun run(const std::vector<std::string>& args) { return testing::runTool(args, {}, dir.path().string()); }

    // A mesh below mod, and the path the batch names it by when given "./mod".
    std::string addMesh(const std::string& below, const testing::MeshDesc& desc) {
        const fs::path path = dir.path() / "mod" / below;
        fs::create_directories(path.parent_path());
        testing::writeBytes(path.string(), testing::buildMesh(desc).bytes);
        return shown(below);
    }
    static std::string shown(const std::string& below) {
        return (fs::path("./mod") / fs::path(below).make_preferred()).string();
    }
    fs::path inDir(const std::string& shownPath) const { return dir.path() / shownPath; }
    std::string textOf(const std::string& shownPath) const { return readText(inDir(shownPath).string() + ".txt"); }
    void setText(const std::string& shownPath, const std::string& text) const {
        testing::writeText(inDir(shownPath).string() + ".txt", text);
    }
    // The text with "edited_" put before its first name after key ("Shader: ").
    static std::string edited(std::string text, const std::string& key = "Shader: ") {
        const std::size_t at = text.find(key);
        EXPECT_NE(at, std::string::npos) << key;
        return text.insert(at + key.size(), "edited_");
    }

    TempDir dir;
};

std::string summary(int done, int unchanged, int kept, int withoutText, int failed) {
    return "Batch summary: meshes done " + std::to_string(done) + ", unchanged " + std::to_string(unchanged) +
           ", kept " + std::to_string(kept) + ", without a text " + std::to_string(withoutText) + ", failed " +
           std::to_string(failed) + "\n";
}

// The other line ends than the ones the text has (LF <-> CR LF).
std::string withOtherLineEnds(const std::string& text) {
    std::string out;
    const bool crlf = text.find("\r\n") != std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (crlf && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (!crlf && text[i] == '\n') out += '\r';
        out += text[i];
    }
    return out;
}

TEST_F(BatchOutcome, AnExportKeepsAnEditedTextUnlessForcedAndLeavesAnEqualOneAlone) {
    const std::string a = addMesh("a.staticMesh", testing::crateExample());
    const std::string b = addMesh("b.staticMesh", testing::crateExample());
    const std::string c = addMesh("c.staticMesh", testing::crateExample());
    const std::string d = addMesh("d.staticMesh", testing::crateExample());
    testing::MeshDesc old = testing::crateExample();
    old.version = 5;  // loads with the version warning, told once however the text is compared
    const std::string e = addMesh("e.staticMesh", old);
    const std::string f = addMesh("f.staticMesh", old);
    ASSERT_EQ(run({"-getMaterials", "./mod"}).exitCode, 0);
    const std::string exportedA = textOf(a);
    const std::string exportedF = textOf(f);
    setText(a, edited(exportedA));
    setText(b, withOtherLineEnds(textOf(b)));  // equal but for its line ends
    std::string moved = textOf(c);             // equal but for its // FILE: line
    moved.replace(0, moved.find('\n'), "// FILE: elsewhere/c.staticMesh");
    setText(c, moved);
    // Equal but for its line ends: CR alone, as the reader takes it (from
    // the export's LF, or CR LF where text mode writes that).
    std::string crOnly = textOf(d);
    std::erase(crOnly, '\r');
    for (char& byte : crOnly)
        if (byte == '\n') byte = '\r';
    setText(d, crOnly);
    setText(f, edited(exportedF));
    const auto before = statesBelow(dir.path() / "mod");

    const std::string warning = "WARNING! This importer was written for version 4, 10 or 11 only!!\n";
    const ToolRun kept = run({"-getMaterials", "-j", "1", "./mod"});
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_EQ(kept.output, "[kept] " + a + "\n[unchanged] " + b + "\n[unchanged] " + c + "\n[unchanged] " + d +
                               "\n[unchanged] " + e + "\n" + warning + "[kept] " + f + "\n" + warning +
                               summary(0, 4, 2, 0, 0));
    const auto versionDetail = [](const std::string& mesh) {
        return "morvMaterials: " + mesh +
               ": version 5 is not 4, 6, 10 or 11; read with the 40-byte level records of the versions below 10\n";
    };
    EXPECT_EQ(kept.errors, "morvMaterials: " + a + ".txt: text exists and differs; --force replaces it\n" +
                               versionDetail(e) + versionDetail(f) + "morvMaterials: " + f +
                               ".txt: text exists and differs; --force replaces it\n");
    EXPECT_EQ(statesBelow(dir.path() / "mod"), before);

    const ToolRun forced = run({"-getMaterials", "-j", "1", "--force", "./mod"});
    EXPECT_EQ(forced.exitCode, 0);
    EXPECT_EQ(forced.output, "[done] " + a + "\n[unchanged] " + b + "\n[unchanged] " + c + "\n[unchanged] " + d +
                                 "\n[unchanged] " + e + "\n" + warning + "[done] " + f + "\n" + warning +
                                 summary(2, 4, 0, 0, 0));
    EXPECT_EQ(forced.errors, versionDetail(e) + versionDetail(f));
    EXPECT_EQ(textOf(a), exportedA);
    EXPECT_EQ(textOf(f), exportedF);
    auto after = statesBelow(dir.path() / "mod");
    for (const char* name : {"b.staticMesh.txt", "c.staticMesh.txt", "d.staticMesh.txt", "e.staticMesh.txt",
                             "a.staticMesh", "b.staticMesh"})
        EXPECT_EQ(after[name], before.at(name)) << name;
}

TEST_F(BatchOutcome, AnApplyThatChangesNothingLeavesEveryFileAndFolderAsItWas) {
    const std::string a = addMesh("a.staticMesh", testing::crateExample());
    const std::string b = addMesh("sub/b.bundledMesh", testing::meshOfKind(MeshKind::BundledMesh, 10));
    const std::string c = addMesh("sub/c.skinnedMesh", testing::meshOfKind(MeshKind::SkinnedMesh, 20));
    testing::MeshDesc old = testing::crateExample();
    old.version = 5;  // loads with the version warning, which is still shown
    const std::string d = addMesh("sub/d.staticMesh", old);
    ASSERT_EQ(run({"-getMaterials", "./mod"}).exitCode, 0);
    const auto before = statesBelow(dir.path() / "mod");

    const ToolRun same = run({"-applyMaterials", "-j", "1", "./mod"});
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_EQ(same.output, "[unchanged] " + a + "\n[unchanged] " + b + "\n[unchanged] " + c + "\n[unchanged] " + d +
                               "\nWARNING! This importer was written for version 4, 10 or 11 only!!\n" +
                               summary(0, 4, 0, 0, 0));
    EXPECT_EQ(statesBelow(dir.path() / "mod"), before);

    // One text edited: that mesh alone is replaced.
    setText(b, edited(textOf(b)));
    const auto edits = statesBelow(dir.path() / "mod");
    const ToolRun one = run({"-applyMaterials", "-j", "3", "./mod"});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_NE(one.output.find("[done] " + b + "\n"), std::string::npos) << one.output;
    EXPECT_NE(one.output.find(summary(1, 3, 0, 0, 0)), std::string::npos) << one.output;
    auto after = statesBelow(dir.path() / "mod");
    EXPECT_NE(after["sub/b.bundledMesh"].bytes, edits.at("sub/b.bundledMesh").bytes);
    after.erase("sub/b.bundledMesh");
    after.erase("sub");  // renamed into
    for (const auto& [name, state] : after) EXPECT_EQ(state, edits.at(name)) << name;
}

// A name stored with bytes after a NUL reads as the bytes before it: its
// text changes no value, but the rewrite stores the shorter name, so the
// mesh is not left alone.
TEST_F(BatchOutcome, AMeshWhoseRewriteDiffersOnlyInAStoredNameIsNotLeftAlone) {
    testing::MeshDesc desc = testing::crateExample();
    desc.geoms[0].levels[0].materials[0].shader.append(std::string("\0old", 4));
    const std::string a = addMesh("a.staticMesh", desc);
    ASSERT_EQ(run({"-getMaterials", "./mod"}).exitCode, 0);
    const ToolRun dry = run({"-applyMaterials", "-n", "./mod"});
    EXPECT_EQ(dry.output.rfind("[would change] " + a + "\nsummary: 0 changes, nothing written\n", 0), 0u) << dry.output;
    const ToolRun applied = run({"-applyMaterials", "./mod"});
    EXPECT_EQ(applied.output, "[done] " + a + "\n" + summary(1, 0, 0, 0, 0));
    EXPECT_EQ(readText(inDir(a).string()).find(std::string("\0old", 4)), std::string::npos);
}

TEST_F(BatchOutcome, AnApplyPassesOverMeshesWithoutATextInAFolderButNotOneNamedItself) {
    const std::string a = addMesh("a.staticMesh", testing::crateExample());
    const std::string b = addMesh("b.staticMesh", testing::crateExample());
    const std::string c = addMesh("sub/c.bundledMesh", testing::meshOfKind(MeshKind::BundledMesh, 30));
    ASSERT_EQ(run({"-getMaterials", "./mod"}).exitCode, 0);
    setText(a, edited(textOf(a)));
    fs::remove(inDir(b).string() + ".txt");
    fs::remove(inDir(c).string() + ".txt");
    const FileState bBefore = stateOf(inDir(b));

    const ToolRun folder = run({"-applyMaterials", "./mod"});
    EXPECT_EQ(folder.exitCode, 0);
    EXPECT_EQ(folder.output, "[done] " + a + "\n" + summary(1, 0, 0, 2, 0));
    EXPECT_EQ(stateOf(inDir(b)), bBefore);

    const std::string named = (fs::path("mod") / "b.staticMesh").string();
    const ToolRun alone = run({"-applyMaterials", named});
    EXPECT_EQ(alone.exitCode, 1);
    const std::string single = run({"-applyMaterial", named, named + ".txt"}).output;
    EXPECT_NE(single.find("ERROR! unable to readMaterialText\n"), std::string::npos);
    EXPECT_EQ(alone.output,
              "[failed] " + named + "\n" + single + summary(0, 0, 0, 0, 1) + "Failed mesh: " + named + "\n");
    EXPECT_EQ(stateOf(inDir(b)), bBefore);

    // Passed over in the folder, still failed when named after it; a second
    // link to a mesh without a text is passed over once.
    fs::create_hard_link(inDir(c), dir.path() / "mod" / "sub" / "c-link.bundledMesh");
    const ToolRun both = run({"-applyMaterials", "-j", "1", "./mod", named});
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_EQ(both.output, "[unchanged] " + a + "\n[failed] " + named + "\n" + single + summary(0, 1, 0, 2, 1) +
                               "Failed mesh: " + named + "\n");
}

// The dry run over a folder of every case, against -checkMaterial mesh by
// mesh, then against what an apply changes and what an export then finds.
TEST_F(BatchOutcome, ADryRunTellsExactlyWhatAnApplyThenChangesAndWritesNothing) {
    const std::string shader = addMesh("a.staticMesh", testing::crateExample());
    const std::string technique = addMesh("sub/b.bundledMesh", testing::meshOfKind(MeshKind::BundledMesh, 40));
    const std::string same = addMesh("sub/c.skinnedMesh", testing::meshOfKind(MeshKind::SkinnedMesh, 50));
    testing::MeshDesc twoNodes = testing::crateExample();
    twoNodes.geoms.push_back(twoNodes.geoms[0]);
    const std::string mismatch = addMesh("sub/d.staticMesh", twoNodes);
    const std::string noText = addMesh("sub/e.staticMesh", testing::crateExample());
    ASSERT_EQ(run({"-getMaterials", "./mod"}).exitCode, 0);
    setText(shader, edited(textOf(shader)));
    setText(technique, edited(textOf(technique), "Technique: "));
    setText(mismatch, textOf(shader));  // one node where the mesh has two
    fs::remove(inDir(noText).string() + ".txt");
    const auto before = statesBelow(dir.path() / "mod");

    const ToolRun dry = run({"-applyMaterials", "--dry-run", "-j", "1", "./mod"});
    EXPECT_EQ(dry.exitCode, 1);
    const auto checked = [&](const char* line, const std::string& mesh) {
        return line + mesh + "\n" + run({"-checkMaterial", mesh, mesh + ".txt"}).output;
    };
    EXPECT_EQ(dry.output, checked("[would change] ", shader) + checked("[would change] ", technique) +
                              checked("[unchanged] ", same) + checked("[failed] ", mismatch) +
                              "Batch summary: meshes that would change 2, unchanged 1, without a text 1, failed 1\n"
                              "Failed mesh: " +
                              mismatch + "\n");
    EXPECT_EQ(statesBelow(dir.path() / "mod"), before);

    const ToolRun applied = run({"-applyMaterials", "-j", "1", "./mod"});
    EXPECT_EQ(applied.exitCode, 1);
    auto after = statesBelow(dir.path() / "mod");
    std::vector<std::string> changed;
    for (const auto& [name, state] : after)
        if (fs::is_regular_file(dir.path() / "mod" / name) && state.bytes != before.at(name).bytes)
            changed.push_back(name);
    EXPECT_EQ(changed, (std::vector<std::string>{"a.staticMesh", "sub/b.bundledMesh"}));
    EXPECT_EQ(after["sub/c.skinnedMesh"], before.at("sub/c.skinnedMesh"));

    // An export of the applied meshes gives back the edited texts.
    ASSERT_EQ(run({"-getMaterials", "--texts", "again", "./mod"}).exitCode, 0);
    EXPECT_EQ(readText((dir.path() / "again" / "a.staticMesh.txt").string()), textOf(shader));
    EXPECT_EQ(readText((dir.path() / "again" / "sub" / "b.bundledMesh.txt").string()), textOf(technique));
}

TEST_F(BatchOutcome, TextsUnderAFolderOfTheirOwnMirrorThePathsBelowEachFolderGiven) {
    const std::string a = addMesh("a.staticMesh", testing::crateExample());
    const std::string b = addMesh("x/y/b.bundledMesh", testing::meshOfKind(MeshKind::BundledMesh, 60));
    fs::create_directories(dir.path() / "other");
    testing::writeBytes((dir.path() / "other" / "c.staticMesh").string(),
                        testing::buildMesh(testing::crateExample()).bytes);
    const std::string c = (fs::path("other") / "c.staticMesh").string();  // named itself: its text by its file name
    const auto meshesBefore = statesBelow(dir.path() / "mod");
    const auto otherBefore = statesBelow(dir.path() / "other");

    const ToolRun exported = run({"-getMaterials", "-j", "1", "--texts", "texts", "./mod", c});
    EXPECT_EQ(exported.exitCode, 0);
    EXPECT_EQ(exported.output, "[done] " + a + "\n[done] " + b + "\n[done] " + c + "\n" + summary(3, 0, 0, 0, 0));
    const fs::path texts = dir.path() / "texts";
    const fs::path bText = texts / "x" / "y" / "b.bundledMesh.txt";
    ASSERT_EQ(run({"-getMaterial", a, "expected.txt"}).exitCode, 255);
    EXPECT_EQ(readText((texts / "a.staticMesh.txt").string()), readText(dir.file("expected.txt")));
    EXPECT_TRUE(fs::exists(bText));
    EXPECT_TRUE(fs::exists(texts / "c.staticMesh.txt"));
    EXPECT_EQ(statesBelow(dir.path() / "mod"), meshesBefore) << "nothing beside the meshes";
    EXPECT_EQ(statesBelow(dir.path() / "other"), otherBefore);

    testing::writeText(bText.string(), edited(readText(bText.string())));
    const ToolRun applied = run({"-applyMaterials", "-j", "1", "--texts=texts/", "./mod", c});
    EXPECT_EQ(applied.exitCode, 0);
    EXPECT_EQ(applied.output,
              "[unchanged] " + a + "\n[done] " + b + "\n[unchanged] " + c + "\n" + summary(1, 2, 0, 0, 0));
    EXPECT_NE(readText(inDir(b).string()), meshesBefore.at("x/y/b.bundledMesh").bytes);
    EXPECT_FALSE(fs::exists(inDir(b).string() + ".txt"));
}

// With --texts, two meshes at one path below two folders given (or two
// same-named meshes given themselves) would share one text: the batch is
// refused before any text or mesh is touched, at any -j. Without the shared
// path every mesh gets its own names back.
TEST_F(BatchOutcome, TwoMeshesThatWouldShareATextRefuseTheBatchBeforeAnythingIsDone) {
    testing::MeshDesc other = testing::crateExample();
    other.geoms[0].levels[0].materials[0].shader = "other_shader.fx";
    for (const char* mod : {"modA", "modB"}) fs::create_directories(dir.path() / mod / "sub");
    const fs::path meshA = dir.path() / "modA" / "sub" / "x.staticMesh";
    const fs::path meshB = dir.path() / "modB" / "sub" / "x.staticMesh";
    testing::writeBytes(meshA.string(), testing::buildMesh(testing::crateExample()).bytes);
    testing::writeBytes(meshB.string(), testing::buildMesh(other).bytes);
    fs::create_directories(dir.path() / "texts");
    const std::string a = (fs::path("modA") / "sub" / "x.staticMesh").string();
    const std::string b = (fs::path("modB") / "sub" / "x.staticMesh").string();
    struct Case {
        const char* command;
        const char* threads;
        std::vector<std::string> paths;
        std::string text;
    };
    const std::string inFolders = (fs::path("texts") / "sub" / "x.staticMesh.txt").string();
    const std::string given = (fs::path("texts") / "x.staticMesh.txt").string();
    const Case cases[] = {
        {"-getMaterials", "1", {"modA", "modB"}, inFolders},
        {"-getMaterials", "8", {"modA", "modB"}, inFolders},
        {"-getMaterials", "8", {a, b}, given},
        {"-applyMaterials", "1", {"modA", "modB"}, inFolders},
        {"-applyMaterials", "8", {"modA", "modB"}, inFolders},
        {"-applyMaterials", "1", {a, b}, given},
    };
    fs::create_directories(dir.path() / "texts" / "sub");
    testing::writeText((dir.path() / inFolders).string(), "");  // an apply would find a text there
    const auto before = statesBelow(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " -j " + c.threads + " " + c.paths[0]);
        std::vector<std::string> args{c.command, "-j", c.threads, "--texts", "texts"};
        args.insert(args.end(), c.paths.begin(), c.paths.end());
        const ToolRun refused = run(args);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.output, "");
        EXPECT_EQ(refused.errors, "morvMaterials: " + c.text + ": would be the text of both " + a + " and " + b +
                                      "; nothing was done\n");
        EXPECT_EQ(statesBelow(dir.path()), before);
    }

    fs::remove_all(dir.path() / "texts");
    fs::rename(meshB, dir.path() / "modB" / "sub" / "y.staticMesh");
    const std::string bytesA = readText(meshA.string());
    const std::string bytesB = readText((dir.path() / "modB" / "sub" / "y.staticMesh").string());
    ASSERT_EQ(run({"-getMaterials", "-j", "8", "--texts", "texts", "modA", "modB"}).exitCode, 0);
    EXPECT_NE(readText((dir.path() / inFolders).string()),
              readText((dir.path() / "texts" / "sub" / "y.staticMesh.txt").string()));
    const ToolRun applied = run({"-applyMaterials", "-j", "8", "--texts", "texts", "modA", "modB"});
    EXPECT_EQ(applied.exitCode, 0);
    EXPECT_NE(applied.output.find(summary(0, 2, 0, 0, 0)), std::string::npos) << applied.output;
    EXPECT_EQ(readText(meshA.string()), bytesA);
    EXPECT_EQ(readText((dir.path() / "modB" / "sub" / "y.staticMesh").string()), bytesB);
}

// An apply whose --texts names no folder would pass every mesh over as
// without a text: it is refused, dry or not, before anything is done.
TEST_F(BatchOutcome, AnApplyWithTextsThatAreNoFolderIsRefused) {
    addMesh("a.staticMesh", testing::crateExample());
    ASSERT_EQ(run({"-getMaterials", "./mod"}).exitCode, 0);
    testing::writeText(dir.file("file"), "not a folder\n");
    struct Case {
        std::string texts;
        std::string reason;
    };
    std::error_code missing;  // the system's own words for it
    EXPECT_EQ(fs::status(dir.path() / "no" / "such", missing).type(), fs::file_type::not_found);
    const Case cases[] = {
        {(fs::path("no") / "such").string(), missing.message()},
        {"file", "not a folder"},
    };
    const auto before = statesBelow(dir.path());
    for (const Case& c : cases) {
        for (const char* dryRun : {"-q", "-n"}) {
            SCOPED_TRACE(c.texts + " " + dryRun);
            const ToolRun refused = run({"-applyMaterials", dryRun, "--texts", c.texts, "./mod"});
            EXPECT_EQ(refused.exitCode, 2);
            EXPECT_EQ(refused.output, "");
            EXPECT_EQ(refused.errors, "morvMaterials: " + c.texts + ": --texts is not a folder there is (" + c.reason +
                                          "); nothing was done\n");
            EXPECT_EQ(statesBelow(dir.path()), before);
        }
    }
}

TEST_F(BatchOutcome, AMeshReachedTwiceIsDoneOnce) {
    const std::string a = addMesh("a.staticMesh", testing::crateExample());
    fs::create_hard_link(inDir(a), dir.path() / "mod" / "hardlink.staticMesh");
#if !defined(_WIN32)
    fs::create_symlink("a.staticMesh", dir.path() / "mod" / "symlink.staticMesh");
#endif
    const std::string named = (fs::path("mod") / "a.staticMesh").string();
    const ToolRun exported = run({"-getMaterials", named, "./mod", named});
    EXPECT_EQ(exported.exitCode, 0);
    EXPECT_EQ(exported.output, "[done] " + named + "\n" + summary(1, 0, 0, 0, 0));
    EXPECT_EQ(fs::exists(dir.path() / "mod" / "hardlink.staticMesh.txt"), false);

    setText(a, edited(textOf(a)));
    const ToolRun applied = run({"-applyMaterials", "./mod", named});
    EXPECT_EQ(applied.exitCode, 0);
    EXPECT_EQ(applied.output, "[done] " + a + "\n" + summary(1, 0, 0, 0, 0));
}

TEST_F(BatchOutcome, QuietShowsOnlyTheMeshesNotDoneAndTheSummary) {
    const std::string a = addMesh("a.staticMesh", testing::crateExample());
    const std::string b = addMesh("b.staticMesh", testing::crateExample());
    const std::string c = addMesh("c.staticMesh", testing::crateExample());
    ASSERT_EQ(run({"-getMaterials", "./mod"}).exitCode, 0);
    testing::writeText(inDir(shown("bad.staticMesh")).string(), "not a mesh\n");
    setText(shown("bad.staticMesh"), textOf(a));
    setText(a, edited(textOf(a)));
    fs::remove(inDir(c).string() + ".txt");
    const std::string bad = shown("bad.staticMesh");

    const ToolRun applied = run({"-applyMaterials", "-q", "-j", "2", "./mod"});
    EXPECT_EQ(applied.exitCode, 1);
    const std::string failedBlock = run({"-applyMaterial", bad, bad + ".txt"}).output;
    EXPECT_EQ(applied.output,
              "[failed] " + bad + "\n" + failedBlock + summary(1, 1, 0, 1, 1) + "Failed mesh: " + bad + "\n");

    // a's text is now the mesh's own, b's is edited and not applied, c's is new.
    setText(b, edited(textOf(b)));
    const ToolRun exported = run({"-getMaterials", "--quiet", "-j", "2", "./mod"});
    EXPECT_EQ(exported.exitCode, 1);
    const std::string badExport = run({"-getMaterial", bad, dir.file("scratch.txt")}).output;
    const std::string keptBlock = "[kept] " + b + "\n";
    const std::string failedExport = "[failed] " + bad + "\n" + badExport;
    const std::string end = summary(1, 1, 1, 0, 1) + "Failed mesh: " + bad + "\n";
    EXPECT_TRUE(fs::exists(inDir(c).string() + ".txt"));
    EXPECT_TRUE(exported.output == keptBlock + failedExport + end || exported.output == failedExport + keptBlock + end)
        << exported.output;
}

}  // namespace
}  // namespace morv
