// -replaceNames as a user meets it: over a tree of meshes of every kind it
// must leave exactly the bytes that exporting every text, editing its names
// the same way and applying the texts leave, tell each change as
// -checkMaterial tells it, touch no mesh in which nothing changed, write
// nothing in a dry run, and refuse an unusable command line before it
// touches anything. Runs on both platforms (under Wine for Windows).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::runTool;
using testing::TempDir;
using testing::ToolRun;

// Pieces the names are made of: what the rules look for, in several letter
// cases, with blanks, quotes, '%' and bytes 0x80-0xFF. None begins with a
// blank, so that a name made of them always comes back from a text.
const char* const namePieces[] = {"textures/",    "Textures/", "TEXTURES/", "common/", "a b/", "\"q\"",   "%s",  "%d",
                                  "\x80\xE9\xFF", "x",         "_n",        ".dds",    ".fx",  "trail  ", "art/"};
// What the --whole rows look for. The pieces cannot spell it, so pieceName also hands it out
// complete; otherwise a rule for whole names would find little to replace.
const std::string wholeName = "shared/Whole Name.dds";

// Gives the whole name, a random name that survives a text, or pieces joined together. below(n)
// stays under n, as its use as an index needs, so count is 1 to 4 and a joined name is not empty.
// Pieces may repeat, which gives names with several matches for one rule.
std::string pieceName(testing::Entropy& entropy) {
    if (entropy.chance(10)) return wholeName;
    if (entropy.chance(10)) return testing::roundTripName(entropy);
    std::string name;
    const std::uint32_t count = 1 + entropy.below(4);
    for (std::uint32_t i = 0; i < count; ++i) name += namePieces[entropy.below(std::size(namePieces))];
    return name;
}

// A random mesh of kind with at least one material, its names made of the
// pieces, or (untouched) of names no rule below finds.
testing::MeshDesc randomMesh(MeshKind kind, std::uint64_t seed, bool untouched) {
    // The random mesh cannot be asked for a kind, so seeds are tried upwards from the given one
    // until the kind fits and there is a material to name. Every try starts a fresh Entropy, so a
    // mesh does not depend on how many tries came before it.
    for (;; ++seed) {
        testing::Entropy entropy(seed);
        testing::MeshDesc desc = testing::randomRoundTripMesh(entropy);
        if (desc.kind != kind) continue;
        std::size_t materials = 0;
        // Numbers the untouched names through the whole mesh: "plain0", "plain1" and so on. Keep
        // it clear of what the rules look for: a FROM that occurs in "plain" would make these
        // meshes change.
        int plain = 0;
        for (testing::GeomDesc& geom : desc.geoms)
            for (testing::LevelDesc& level : geom.levels)
                for (testing::MaterialDesc& m : level.materials) {
                    ++materials;
                    const auto name = [&] {
                        return untouched ? "plain" + std::to_string(plain++) : pieceName(entropy);
                    };
                    m.shader = name();
                    m.technique = name();
                    for (std::string& texture : m.textures) texture = name();
                }
        if (materials > 0) return desc;
    }
}

// The tree: every kind, nested folders, folders and files with spaces, and
// two meshes whose names no rule finds.
std::vector<fs::path> buildTree(const fs::path& root) {
    // Paths are kept relative to root, so that one list serves the tree and its copies. There are
    // 14: three kinds in four folders, then the two untouched ones.
    std::vector<fs::path> meshes;
    const MeshKind kinds[] = {MeshKind::StaticMesh, MeshKind::BundledMesh, MeshKind::SkinnedMesh};
    const char* const folders[] = {"", "models", "models/with space", "models/deep/er"};
    // The starting seed is also part of the file name, so names stay distinct: 100, 107 and so on
    // up to 177 for the twelve meshes of the loop. The untouched ones then start from 184 and 185.
    std::uint64_t seed = 100;
    for (const MeshKind kind : kinds)
        for (const char* folder : folders) {
            const fs::path name = fs::path(folder) / ("mesh " + std::to_string(seed) + testing::extensionOf(kind));
            meshes.push_back(name);
            // Also creates root itself on the first round, where folder is empty and the mesh lies
            // directly in it. The loop after this one relies on "models" being there already.
            fs::create_directories((root / name).parent_path());
            testing::writeBytes((root / name).string(), testing::buildMesh(randomMesh(kind, seed, false)).bytes);
            seed += 7;
        }
    for (const char* name : {"models/untouched.staticMesh", "untouched.skinnedMesh"}) {
        meshes.push_back(name);
        // The kind has to follow the extension, as the file is built from the one and found by the
        // other.
        const MeshKind kind =
            fs::path(name).extension() == ".staticMesh" ? MeshKind::StaticMesh : MeshKind::SkinnedMesh;
        testing::writeBytes((root / name).string(), testing::buildMesh(randomMesh(kind, seed++, true)).bytes);
    }
    return meshes;
}

// What a user's edit of the exported texts does, written here on its own:
// a literal find and replace in the names of the chosen fields.
struct Edit {
    std::vector<std::pair<std::string, std::string>> rules;
    bool whole = false;
    bool ignoreCase = false;
    // The words as they stand before the colon in a text, with a capital, unlike the small letters
    // that --in takes. The default matches what the tool edits when no --in is given.
    std::set<std::string> fields = {"Texture"};
};

// Folds ASCII letters and leaves other bytes alone, so the length stays the same and an offset
// found in the folded copy is valid in the original. That is enough for the ignore-case rows of
// ReplaceTree, whose FROM is ASCII.
std::string folded(std::string text, bool ignoreCase) {
    if (ignoreCase)
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string editedName(std::string name, const Edit& edit) {
    // The name one rule leaves is what the next one searches, which the chained rows depend on.
    for (const auto& [from, to] : edit.rules) {
        if (edit.whole) {
            if (folded(name, edit.ignoreCase) == folded(from, edit.ignoreCase)) name = to;
            continue;
        }
        std::string out;
        const std::string haystack = folded(name, edit.ignoreCase);
        const std::string needle = folded(from, edit.ignoreCase);
        // First byte of name not yet copied. Matches are looked for in the folded copy, but the
        // text between them is taken from name, so its letter case survives: "TEXTURES/" to "tex/"
        // in "a b/Textures/x" matches at 4, done becomes 13, and the result is "a b/tex/x". FROM
        // must not be empty: it would be found at done again and again.
        std::size_t done = 0;
        for (std::size_t at; (at = haystack.find(needle, done)) != std::string::npos; done = at + needle.size())
            out += name.substr(done, at - done) + to;
        name = out + name.substr(done);
    }
    return name;
}

// Edits the names of a text's "Shader: ", "Technique: " and "Texture: "
// lines; returns how many changed.
std::size_t editText(const std::string& path, const Edit& edit) {
    const std::string text = readText(path);
    std::string out;
    std::size_t changed = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // Includes the line feed, so that the next line begins right after it; a last line without
        // one runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        at = end;
        std::string ending;
        // Takes the line end off so that it does not become part of the name, and keeps it to be
        // put back as it was. Inserting at the front restores the order: of "\r\n" the line feed
        // is taken first and the carriage return then goes before it. Blanks stay, since names
        // such as "trail  " end in them.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            ending.insert(ending.begin(), line.back());
            line.pop_back();
        }
        const std::size_t indent = line.find_first_not_of(' ');
        for (const std::string& field : edit.fields) {
            const std::string keyword = field + ": ";
            // The check for npos has to come first: on an empty or blank line there is no first
            // character, and compare throws for a position past the end.
            if (indent == std::string::npos || line.compare(indent, keyword.size(), keyword) != 0) continue;
            const std::string name = line.substr(indent + keyword.size());
            const std::string edited = editedName(name, edit);
            // A name that a rule turns into itself does not count. The sum has to agree with the
            // "names changed" of the tool's summary.
            if (edited != name) ++changed;
            line = line.substr(0, indent + keyword.size()) + edited;
        }
        out += line + ending;
    }
    testing::writeText(path, out);
    return changed;
}

using Clock = fs::file_time_type::clock;

// Two days back, to a whole second (Windows keeps less than nanoseconds).
const fs::file_time_type twoDaysAgo = std::chrono::floor<std::chrono::seconds>(Clock::now() - std::chrono::hours(48));

// Sets every mesh's time to twoDaysAgo; returns it as the file system gives it back.
fs::file_time_type ageMeshes(const fs::path& root, const std::vector<fs::path>& meshes) {
    for (const fs::path& mesh : meshes) fs::last_write_time(root / mesh, twoDaysAgo);
    // Reads back the first mesh for all of them, as they were given the same time. The list must
    // not be empty.
    return fs::last_write_time(root / meshes.front());
}

// The blocks of a run's output by mesh (relative to the folder run in), and
// the rest from the summary line on.
struct ReplaceOutput {
    std::map<std::string, std::string> blocks;  // "[changed] " or "[failed] " line and what follows it
    std::string tail;
};

// Turns what the tool prints, such as "./models/x" or the same with backslashes on Windows, into
// "models/x", the form in which the expected blocks are keyed.
std::string relativeName(const std::string& printed) { return fs::path(printed).lexically_normal().generic_string(); }

ReplaceOutput splitOutput(const std::string& output) {
    ReplaceOutput split;
    std::string current;
    for (std::size_t at = 0; at < output.size();) {
        std::size_t end = output.find('\n', at);
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string line = output.substr(at, end - at);
        at = end;
        // Once the summary has begun, what follows belongs to the tail, including the "Failed
        // mesh: " lines, so it is not added to the last mesh's block.
        if (line.rfind("Replace summary: ", 0) == 0 || !split.tail.empty()) {
            split.tail += line;
        } else if (line.rfind("[changed] ", 0) == 0 || line.rfind("[failed] ", 0) == 0) {
            // The first blank ends the tag, and the 2 stands for that blank and the line feed. For
            // "[changed] ./a.staticMesh\n", 25 bytes long with the blank at 9, this takes 14 bytes
            // from 10 on: "./a.staticMesh".
            current = relativeName(line.substr(line.find(' ') + 1, line.size() - line.find(' ') - 2));
            split.blocks[current] = line;
        } else {
            // A line before the first tag lands under the empty name. No mesh is called that, so
            // the tree test fails on it instead of losing it.
            split.blocks[current] += line;
        }
    }
    return split;
}

struct ReplaceCase {
    const char* name;
    std::vector<std::string> options;  // before the paths; "RULES" stands for the rules file's path
    Edit edit;
    std::string rulesFile;  // written when options name it
};

class ReplaceTree : public ::testing::TestWithParam<ReplaceCase> {
protected:
    // The tree is built once and copied, so that both ways start from the same bytes. The rules
    // file lies beside the trees, not in them, which keeps it out of the search and out of the
    // count of files. It is written for every case, empty where the options do not name it.
    void SetUp() override {
        meshes = buildTree(original);
        fs::copy(original, replaced, fs::copy_options::recursive);
        fs::copy(original, applied, fs::copy_options::recursive);
        testing::writeText(rules, GetParam().rulesFile);
    }

    // extra goes to the end, after FROM and TO, so in the cases without a rules file the "-j 3" of
    // the test below is an option standing behind operands.
    std::vector<std::string> argsFor(const ReplaceCase& c, std::vector<std::string> extra) const {
        std::vector<std::string> args = {"-replaceNames"};
        for (const std::string& option : c.options) args.push_back(option == "RULES" ? rules : option);
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Must be declared before the paths: members are initialised in the order of their
    // declaration, and the four below are made from dir. It is also destroyed after them.
    TempDir dir;
    const fs::path original = dir.path() / "original";
    const fs::path replaced = dir.path() / "replaced";
    const fs::path applied = dir.path() / "applied";
    const std::string rules = dir.file("rules.tsv");
    std::vector<fs::path> meshes;
};

TEST_P(ReplaceTree, GivesTheBytesOfExportEditAndApply) {
    const ReplaceCase& c = GetParam();
    // Only the tree the tool is tried on is aged. Its meshes are two days old when the run begins,
    // so one that is written gets a time that differs from old.
    const auto old = ageMeshes(replaced, meshes);

    // The long way: export, edit every text, see what -checkMaterial says, apply.
    ASSERT_EQ(runTool({"-getMaterials", "."}, {}, applied.string()).exitCode, 0);
    std::map<std::string, std::string> expectedBlocks;
    std::size_t names = 0;
    for (const fs::path& mesh : meshes) {
        const std::string path = (applied / mesh).string();
        const std::size_t changed = editText(path + ".txt", c.edit);
        // An unchanged text is still applied below with the others, but the tool is expected to
        // print nothing about its mesh, so there is no block for it.
        if (changed == 0) continue;
        names += changed;
        // Has to come before -applyMaterials: it tells what the text would change in the mesh, and
        // once the text is applied there is nothing left to tell.
        const ToolRun check = runTool({"-checkMaterial", path, path + ".txt"});
        EXPECT_EQ(check.exitCode, 0) << mesh;
        const std::string lines = check.output.substr(0, check.output.rfind("summary: "));
        // The naming line is a filler. The comparison below starts at the first line feed of both
        // blocks, so its path does not matter.
        expectedBlocks[mesh.generic_string()] = "[changed] " + std::string(".") + "\n" + lines;
    }
    // Without this a case whose rules find no name would pass by comparing two trees in which
    // nothing happened.
    ASSERT_GT(names, 0u) << "the case changes nothing";
    ASSERT_EQ(runTool({"-applyMaterials", "."}, {}, applied.string()).exitCode, 0);

    // With three threads the meshes may be finished in another order than they were listed. The
    // test does not depend on it, since splitOutput files the blocks by name.
    const ToolRun run = runTool(argsFor(c, {"-j", "3", "."}), {}, replaced.string());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // Standard error has only the loader's notes on the versions of the meshes.
    for (std::size_t at = 0; at < run.errors.size(); at = run.errors.find('\n', at) + 1)
        EXPECT_NE(run.errors.substr(at, run.errors.find('\n', at) - at).find(" is not 4, 6, 10 or 11; "),
                  std::string::npos)
            << run.errors;
    const ReplaceOutput split = splitOutput(run.output);
    std::set<std::string> changedMeshes;
    for (const auto& [mesh, block] : split.blocks) {
        changedMeshes.insert(mesh);
        // Stops here for an unknown mesh, as the at() below would throw.
        ASSERT_TRUE(expectedBlocks.count(mesh)) << "not expected to change: " << mesh << "\n" << block;
        // The naming line's path is as the tool prints it; the rest is -checkMaterial's.
        const std::string& expected = expectedBlocks.at(mesh);
        EXPECT_EQ(block.substr(block.find('\n')), expected.substr(expected.find('\n'))) << mesh;
    }
    // Each block was found among the expected ones, so equal counts mean that no expected mesh is
    // missing.
    EXPECT_EQ(changedMeshes.size(), expectedBlocks.size());
    EXPECT_EQ(split.tail, "Replace summary: meshes changed " + std::to_string(expectedBlocks.size()) + ", unchanged " +
                              std::to_string(meshes.size() - expectedBlocks.size()) + ", failed 0; names changed " +
                              std::to_string(names) + "\n");

    for (const fs::path& mesh : meshes) {
        EXPECT_EQ(testing::readBytes((replaced / mesh).string()), testing::readBytes((applied / mesh).string()))
            << mesh;
        if (!expectedBlocks.count(mesh.generic_string())) {
            // Equal bytes alone would not show a mesh that was rewritten with its old content; the
            // time does.
            EXPECT_EQ(fs::last_write_time(replaced / mesh), old) << mesh << " was written";
        }
    }
    // No text was written anywhere.
    std::size_t files = 0;
    // Counts in the subfolders too. A text or a temporary file left beside a mesh would make it
    // more than the number of meshes.
    for (const auto& entry : fs::recursive_directory_iterator(replaced)) files += entry.is_regular_file() ? 1u : 0u;
    EXPECT_EQ(files, meshes.size());
}

// Quotes, '%' and bytes 0x80-0xFF reach the tool through the rules file:
// a Windows command line cannot carry them through the command interpreter.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceTree,
    ::testing::Values(
        ReplaceCase{"Substring", {"textures/", "art/textures/"}, Edit{{{"textures/", "art/textures/"}}}, ""},
        ReplaceCase{"Shrinking", {"common/", ""}, Edit{{{"common/", ""}}}, ""},
        ReplaceCase{"WithSpaces", {"a b/", "c  d/"}, Edit{{{"a b/", "c  d/"}}}, ""},
        ReplaceCase{"Whole", {"--whole", wholeName, "whole.dds"}, Edit{{{wholeName, "whole.dds"}}, true}, ""},
        ReplaceCase{
            "IgnoreCase", {"--ignore-case", "TEXTURES/", "tex/"}, Edit{{{"TEXTURES/", "tex/"}}, false, true}, ""},
        ReplaceCase{"WholeIgnoringCase",
                    {"--whole", "--ignore-case", "SHARED/whole name.DDS", "w.dds"},
                    Edit{{{"SHARED/whole name.DDS", "w.dds"}}, true, true},
                    ""},
        ReplaceCase{"ShaderAndTechnique",
                    {"--in", "shader,technique", "x", "longer x"},
                    Edit{{{"x", "longer x"}}, false, false, {"Shader", "Technique"}},
                    ""},
        ReplaceCase{"EveryField",
                    {"--in=technique,texture,shader", "_n", ""},
                    Edit{{{"_n", ""}}, false, false, {"Shader", "Technique", "Texture"}},
                    ""},
        ReplaceCase{
            "ChainedRules",
            {"--rules", "RULES"},
            Edit{{{"textures/", "art/"}, {"art/", "game art/"}, {"\"q\"", "'q' %d"}, {"\x80\xE9\xFF", "\xC3\xA9"}}},
            "# re-rooting\n\ntextures/\tart/\r\nart/\tgame art/\n\"q\"\t'q' %d\n\x80\xE9\xFF\t\xC3\xA9\n"},
        ReplaceCase{"RulesInEveryField",
                    {"--in", "shader,technique,texture", "--ignore-case", "--rules", "RULES"},
                    Edit{{{"%S", "%%"}, {".DDS", ".tga"}}, false, true, {"Shader", "Technique", "Texture"}},
                    "%S\t%%\n.DDS\t.tga\n"}),
    testing::CaseName());

// Names as the game compares paths: one mesh holds names in both
// separators, in several letter cases, in Unicode letters and in Latin-1
// bytes (not UTF-8); each row runs -replaceNames on a copy and must give the
// bytes of exporting the text, writing the row's names into it and applying.
const std::vector<std::string> gamePathNames = {
    "textures/a.dds",                // 0
    "Textures\\props\\crate_c.dds",  // 1
    "TEXTURES/PROPS/ST\xC3\x84"
    "DTE/dach.dds",                // 2: TEXTURES/PROPS/STÄDTE/dach.dds
    "common/textures/dirt_c.dds",  // 3
    "texturesX/a.dds",             // 4
    "st\xC3\xA4"
    "dte/Platz.dds",  // 5: städte/Platz.dds
    "ST\xC3\x84"
    "DTE\\Haus.dds",  // 6: STÄDTE\Haus.dds
    "\xD0\xA5\xD0\xB0\xD1\x80\xD0\xB0\xD0\xBA\xD1\x82\xD0\xB5\xD1\x80/"
    "\xD0\x9A\xD0\xBE\xD0\xB6\xD0\xB0_c.dds",                                      // 7: Характер/Кожа_c.dds
    "\xD1\x85\xD0\xB0\xD1\x80\xD0\xB0\xD0\xBA\xD1\x82\xD0\xB5\xD1\x80\\eyes.dds",  // 8: характер\eyes.dds
    "\xD0\xA5\xD0\xB0\xD1\x80\xD0\xB0\xD0\xBA\xD1\x82\xD0\xB5\xD1\x80\xD0\xAB/a.dds",  // 9: ХарактерЫ/a.dds
    "TEXTURES\\\xC4rger.dds",                                                          // 10: Latin-1 Ä
    "ST\xC4"
    "DTE/x.dds",              // 11: Latin-1 STÄDTE
    "textures/props2/a.dds",  // 12
};

struct GamePathCase {
    const char* name;
    std::vector<std::string> options;  // before the path; "RULES" stands for the rules file's path
    std::string rulesFile;
    std::map<std::size_t, std::string> changed;  // name index: its new name; the others stay
};

class ReplaceGamePaths : public ::testing::TestWithParam<GamePathCase> {};

// Writes names over the "Texture: " lines of the text, in their order.
void writeTextureNames(const std::string& textPath, const std::vector<std::string>& names) {
    const std::string text = readText(textPath);
    std::string out;
    std::size_t next = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        at = end;
        // The keyword may stand behind an indent, and keyword is where it starts. The 9 below is
        // the length of "Texture: " with its blank, so the indent and the keyword stay and the old
        // name goes.
        if (const std::size_t keyword = line.find("Texture: "); keyword != std::string::npos) {
            std::string ending = line.substr(line.find_last_not_of("\r\n") + 1);
            line = line.substr(0, keyword + 9) + names.at(next++) + ending;
        }
        out += line;
    }
    // Too many texture lines already throw in names.at; this catches too few. A failed ASSERT
    // returns from this helper, not from the test, and the text is then left unwritten.
    ASSERT_EQ(next, names.size());
    testing::writeText(textPath, out);
}

TEST_P(ReplaceGamePaths, GiveTheBytesOfExportEditAndApply) {
    const GamePathCase& c = GetParam();
    TempDir dir;
    testing::MeshDesc desc;
    // A single material holds all the names as textures, so the index in gamePathNames is also the
    // number of the "Texture: " line and the texture number the tool prints.
    desc.geoms = {
        testing::GeomDesc{{testing::LevelDesc{1, {}, {}, 0, {testing::materialOf(2, "s.fx", "t", gamePathNames)}}}}};
    const std::string replaced = dir.file("replaced.staticMesh");
    const std::string applied = dir.file("applied.staticMesh");
    testing::writeBytes(replaced, testing::buildMesh(desc).bytes);
    testing::writeBytes(applied, testing::buildMesh(desc).bytes);

    // Starts from the names as they are, so a name that a row does not list is expected to stay. A
    // rule that matches too much thus fails the comparison of bytes, such as "texturesX/a.dds" for
    // the prefix "textures".
    std::vector<std::string> names = gamePathNames;
    for (const auto& [index, name] : c.changed) names.at(index) = name;
    // The commands for a single file are expected to end with -1, of which a process keeps eight
    // bits: 255. It does not mean a failure here, as the text written is used right after. The
    // commands for folders give 0.
    ASSERT_EQ(runTool({"-getMaterial", applied, applied + ".txt"}).exitCode, -1 & 0xFF);
    writeTextureNames(applied + ".txt", names);
    ASSERT_EQ(runTool({"-applyMaterial", applied, applied + ".txt"}).exitCode, -1 & 0xFF);

    const std::string rules = dir.file("rules.tsv");
    testing::writeText(rules, c.rulesFile);
    std::vector<std::string> args = {"-replaceNames"};
    for (const std::string& option : c.options) args.push_back(option == "RULES" ? rules : option);
    args.push_back(replaced);
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(testing::readBytes(replaced), testing::readBytes(applied));
    // The line feed belongs to the search: without it "names changed 1" would also be found in
    // "names changed 12".
    EXPECT_NE(run.output.find("names changed " + std::to_string(c.changed.size()) + "\n"), std::string::npos)
        << run.output;
}

// Name indexes as in gamePathNames. Names that are not UTF-8 reach the tool
// through a rules file: a Windows command line cannot carry them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceGamePaths,
    ::testing::Values(
        GamePathCase{"PathTexturesSlash",
                     {"--path", "textures/", "mymod/textures/"},
                     "",
                     {{0, "mymod/textures/a.dds"},
                      {1, "mymod/textures\\props\\crate_c.dds"},
                      {2,
                       "mymod/textures/PROPS/ST\xC3\x84"
                       "DTE/dach.dds"},
                      {10, "mymod/textures\\\xC4rger.dds"},
                      {12, "mymod/textures/props2/a.dds"}}},
        GamePathCase{"PathTexturesOtherCaseNoSeparator",
                     {"--path", "Textures", "T"},
                     "",
                     {{0, "T/a.dds"},
                      {1, "T\\props\\crate_c.dds"},
                      {2,
                       "T/PROPS/ST\xC3\x84"
                       "DTE/dach.dds"},
                      {10, "T\\\xC4rger.dds"},
                      {12, "T/props2/a.dds"}}},
        GamePathCase{"PathTwoSegmentsBackslash",
                     {"--path", "textures\\props", "tex/p/"},
                     "",
                     {{1, "tex/p\\crate_c.dds"},
                      {2,
                       "tex/p/ST\xC3\x84"
                       "DTE/dach.dds"}}},
        GamePathCase{"PathUnicodeLatin",
                     {"--path",
                      "st\xC3\xA4"
                      "dte/",
                      "cities"},
                     "",
                     {{5, "cities/Platz.dds"}, {6, "cities\\Haus.dds"}}},
        GamePathCase{"PathCyrillic",
                     {"--path", "\xD1\x85\xD0\xB0\xD1\x80\xD0\xB0\xD0\xBA\xD1\x82\xD0\xB5\xD1\x80/", "chars/"},
                     "",
                     {{7, "chars/\xD0\x9A\xD0\xBE\xD0\xB6\xD0\xB0_c.dds"}, {8, "chars\\eyes.dds"}}},
        GamePathCase{"PathToNothing",
                     {"--path", "textures/props", ""},
                     "",
                     {{1, "crate_c.dds"},
                      {2,
                       "ST\xC3\x84"
                       "DTE/dach.dds"}}},
        GamePathCase{"PathRulesChained",
                     {"--path", "--rules", "RULES"},
                     "TEXTURES\tart\nart/props\tprops\n",
                     {{0, "art/a.dds"},
                      {1, "props\\crate_c.dds"},
                      {2,
                       "props/ST\xC3\x84"
                       "DTE/dach.dds"},
                      {10, "art\\\xC4rger.dds"},
                      {12, "art/props2/a.dds"}}},
        GamePathCase{"IgnoreCaseUnicode",
                     {"--ignore-case",
                      "st\xC3\xA4"
                      "dte",
                      "S"},
                     "",
                     {{2, "TEXTURES/PROPS/S/dach.dds"}, {5, "S/Platz.dds"}, {6, "S\\Haus.dds"}}},
        GamePathCase{"IgnoreCaseCyrillic",
                     {"--ignore-case", "\xD0\xBA\xD0\xBE\xD0\xB6\xD0\xB0", "skin"},
                     "",
                     {{7, "\xD0\xA5\xD0\xB0\xD1\x80\xD0\xB0\xD0\xBA\xD1\x82\xD0\xB5\xD1\x80/skin_c.dds"}}},
        GamePathCase{"IgnoreCaseNotUtf8Bytewise",
                     {"--ignore-case", "--rules", "RULES"},
                     "\xC4\tAe\n",
                     {{10, "TEXTURES\\Aerger.dds"}, {11, "STAeDTE/x.dds"}}}),
    testing::CaseName());

// What the tool prints for names of other scripts, byte for byte (its line
// ends aside), so that a run on Windows is seen to print what one on Linux
// does: the names as UTF-8, a "\\" in them doubled.
struct GamePathOutputCase {
    const char* name;
    std::vector<std::string> options;
    std::string output;  // lines ending in LF
};

class ReplaceGamePathsOutput : public ::testing::TestWithParam<GamePathOutputCase> {};

TEST_P(ReplaceGamePathsOutput, IsTheSameOnEverySystem) {
    const GamePathOutputCase& c = GetParam();
    TempDir dir;
    testing::MeshDesc desc;
    desc.geoms = {
        testing::GeomDesc{{testing::LevelDesc{1, {}, {}, 0, {testing::materialOf(2, "s.fx", "t", gamePathNames)}}}}};
    testing::writeBytes(dir.file("m.staticMesh"), testing::buildMesh(desc).bytes);
    std::vector<std::string> args = {"-replaceNames"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Given relative to the folder the tool runs in, so that the expected output does not hold the
    // path of the temporary folder, which would differ from run to run.
    args.push_back("m.staticMesh");
    const ToolRun run = runTool(args, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, c.output);
    // Nothing on standard error either, so the loader has no note to make on the version of this
    // mesh, unlike with the random ones.
    EXPECT_EQ(run.errors, "");
}

// In the expected output "\\\\" is two backslashes, which the tool prints for the one in the name.
// Texture 5 keeps "/" and texture 6 its backslash behind the same TO "cities": the separator comes
// from the name, not from the rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceGamePathsOutput,
    ::testing::Values(GamePathOutputCase{"PathUnicodeLatin",
                                         {"--path",
                                          "st\xC3\xA4"
                                          "dte/",
                                          "cities"},
                                         "[changed] m.staticMesh\n"
                                         "change geom 0 lod 0 material 0 texture 5: \"st\xC3\xA4"
                                         "dte/Platz.dds\" -> \"cities/Platz.dds\"\n"
                                         "change geom 0 lod 0 material 0 texture 6: \"ST\xC3\x84"
                                         "DTE\\\\Haus.dds\" -> \"cities\\\\Haus.dds\"\n"
                                         "Replace summary: meshes changed 1, unchanged 0, failed 0; names changed 2\n"},
                      GamePathOutputCase{
                          "IgnoreCaseCyrillic",
                          {"--ignore-case", "\xD0\xBA\xD0\xBE\xD0\xB6\xD0\xB0", "skin"},
                          "[changed] m.staticMesh\n"
                          "change geom 0 lod 0 material 0 texture 7: "
                          "\"\xD0\xA5\xD0\xB0\xD1\x80\xD0\xB0\xD0\xBA\xD1\x82\xD0\xB5\xD1\x80/"
                          "\xD0\x9A\xD0\xBE\xD0\xB6\xD0\xB0_c.dds\" -> "
                          "\"\xD0\xA5\xD0\xB0\xD1\x80\xD0\xB0\xD0\xBA\xD1\x82\xD0\xB5\xD1\x80/skin_c.dds\"\n"
                          "Replace summary: meshes changed 1, unchanged 0, failed 0; names changed 1\n"},
                      GamePathOutputCase{
                          "DryRunPathCyrillic",
                          {"-n", "--path", "\xD0\xA5\xD0\x90\xD0\xA0\xD0\x90\xD0\x9A\xD0\xA2\xD0\x95\xD0\xA0", "chars"},
                          "[would change] m.staticMesh\n"
                          "change geom 0 lod 0 material 0 texture 7: "
                          "\"\xD0\xA5\xD0\xB0\xD1\x80\xD0\xB0\xD0\xBA\xD1\x82\xD0\xB5\xD1\x80/"
                          "\xD0\x9A\xD0\xBE\xD0\xB6\xD0\xB0_c.dds\" -> \"chars/"
                          "\xD0\x9A\xD0\xBE\xD0\xB6\xD0\xB0_c.dds\"\n"
                          "change geom 0 lod 0 material 0 texture 8: "
                          "\"\xD1\x85\xD0\xB0\xD1\x80\xD0\xB0\xD0\xBA\xD1\x82\xD0\xB5\xD1\x80\\\\eyes.dds\" -> "
                          "\"chars\\\\eyes.dds\"\n"
                          "Replace summary: meshes that would change 1, unchanged 0, failed 0; names that would "
                          "change 2\n"}),
    testing::CaseName());

// The tree with a copy to run the dry run in.
class ReplaceDryRun : public ::testing::Test {
protected:
    void SetUp() override { meshes = buildTree(root); }

    // Every mesh's bytes and time, and every file's name.
    std::map<std::string, std::string> snapshot() const {
        // The value is the time, a colon and the bytes, so a file that was rewritten with the same
        // content still differs. Names are relative to root and use '/', and the map keeps them
        // sorted.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), root).generic_string()] =
                    std::to_string(entry.last_write_time().time_since_epoch().count()) + ":" +
                    readText(entry.path().string());
        return files;
    }

    // Declared first because root is made from it.
    TempDir dir;
    const fs::path root = dir.path() / "tree";
    std::vector<fs::path> meshes;
};

// The names of the files whose bytes or times differ between two snapshots.
std::vector<std::string> differing(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
    std::set<std::string> names;
    // This loop finds what changed or is gone from b, the next one what is new in b. With the
    // first alone, a file that a run left behind could go unnoticed, depending on the order of the
    // arguments.
    for (const auto& [name, content] : a)
        if (!b.count(name) || b.at(name) != content) names.insert(name);
    for (const auto& [name, content] : b)
        if (!a.count(name)) names.insert(name);
    return {names.begin(), names.end()};
}

// The real run's output in a dry run's words.
std::string inDryRunWords(std::string output) {
    const std::pair<std::string, std::string> words[] = {
        {"[changed] ", "[would change] "},
        {"Replace summary: meshes changed ", "Replace summary: meshes that would change "},
        {"; names changed ", "; names that would change "}};
    // Goes on behind the replacement, so text just put in is not searched again. The numbers are
    // left alone: "; names changed 4" becomes "; names that would change 4".
    for (const auto& [real, dry] : words)
        for (std::size_t at = 0; (at = output.find(real, at)) != std::string::npos; at += dry.size())
            output.replace(at, real.size(), dry);
    return output;
}

TEST_F(ReplaceDryRun, WritesNothingAndListsWhatTheRealRunChanges) {
    ageMeshes(root, meshes);
    // Taken after the ageing, since the times are part of it; the same ageing further down then
    // gives back the same snapshot.
    const auto before = snapshot();
    for (const char* option : {"-n", "--dry-run"}) {
        // The whole output is compared with that of the real run below, so both use one thread to
        // list the meshes in the same order. The two runs spell it differently, "-j1" here and "-j
        // 1" there.
        const ToolRun dry = runTool({"-replaceNames", option, "-j1", "textures/", "T/", "."}, {}, root.string());
        EXPECT_EQ(dry.exitCode, 0);
        EXPECT_EQ(differing(snapshot(), before), std::vector<std::string>{}) << option;
        // The tree is still alone in the temporary folder, so nothing was written beside it
        // either, which the snapshot of root would not show.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"tree"});
        const ToolRun real = runTool({"-replaceNames", "-j", "1", "--", "textures/", "T/", "."}, {}, root.string());
        ASSERT_EQ(real.exitCode, 0);
        EXPECT_NE(real.output.find("[changed] "), std::string::npos);
        // The real run must come after the dry one, on the same tree: once it has renamed the
        // names, a dry run would have nothing to list.
        EXPECT_EQ(inDryRunWords(real.output), dry.output);
        // Shows that the snapshot does notice a run that writes; otherwise the check after the dry
        // run would prove nothing.
        EXPECT_NE(differing(snapshot(), before), std::vector<std::string>{});
        // Nothing matches any more; then back as it was, for the other
        // spelling: "T/" was in no name before, so every byte comes back.
        EXPECT_EQ(runTool({"-replaceNames", "-n", "textures/", "T/", "."}, {}, root.string()).exitCode, 1);
        EXPECT_EQ(runTool({"-replaceNames", "T/", "textures/", "."}, {}, root.string()).exitCode, 0);
        // Putting the names back rewrote the meshes, so their bytes agree again but their times do
        // not until they are set once more. The second spelling then starts from the same state as
        // the first.
        ageMeshes(root, meshes);
        EXPECT_EQ(differing(snapshot(), before), std::vector<std::string>{}) << option;
    }
}

TEST_F(ReplaceDryRun, QuietTellsOnlyTheSummary) {
    // Two short options in one word: -q and -n.
    const ToolRun run = runTool({"-replaceNames", "-qn", "textures/", "T/", "."}, {}, root.string());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("Replace summary: meshes that would change ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("; names that would change "), std::string::npos) << run.output;
    // The first line feed is the last byte, so the summary is a single line with nothing behind
    // it.
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
}

// Command lines that are refused before anything is read or written.
struct RefusedCase {
    const char* name;
    std::vector<std::string> args;  // after -replaceNames; "RULES" stands for the rules file's path
    std::string rulesFile;
    std::string detail;  // the line on standard error, after "morvMaterials: "; RULES as above
};

class ReplaceRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ReplaceRefused, WithADetailLineAndNothingTouched) {
    const RefusedCase& c = GetParam();
    TempDir dir;
    const fs::path root = dir.path() / "tree";
    const std::vector<fs::path> meshes = buildTree(root);
    // As in the tree test, the old time shows a mesh that was written with the same bytes.
    const auto old = ageMeshes(root, meshes);
    std::map<fs::path, std::vector<std::uint8_t>> before;
    for (const fs::path& mesh : meshes) before[mesh] = testing::readBytes((root / mesh).string());
    const std::string rules = dir.file("rules.tsv");
    // A row without content leaves the file out altogether, so the path that MissingRulesFile
    // names does not exist.
    if (!c.rulesFile.empty()) testing::writeText(rules, c.rulesFile);
    std::vector<std::string> args = {"-replaceNames"};
    for (const std::string& arg : c.args) args.push_back(arg == "RULES" ? rules : arg);
    const ToolRun run = runTool(args, {}, root.string());
    // A command line that cannot be used gives 2, apart from the 1 of a run in which nothing
    // matched or a mesh failed.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, "");
    std::string detail = c.detail;
    // Has to come before the search for REASON: the path is longer or shorter than the word it
    // replaces, and the offset found below must fit the line as the tool prints it.
    if (const std::size_t at = detail.find("RULES"); at != std::string::npos) detail.replace(at, 5, rules);
    // The system's own reason, which differs by platform, stands as REASON:
    // whatever follows up to the line's end.
    if (const std::size_t at = detail.find("REASON"); at != std::string::npos) {
        // Where the reason starts in the tool's output: the program's name and its blank take 15
        // bytes, and at counts from behind them.
        const std::size_t from = std::string("morvMaterials: ").size() + at;
        // Asks for at least one byte between from and the final line feed, so an empty reason
        // fails. In that case REASON stays in detail and the comparison below fails as well, with
        // both texts shown.
        const bool hasReason = run.errors.size() > from + 1 && run.errors.back() == '\n';
        EXPECT_TRUE(hasReason) << run.errors;
        if (hasReason) detail.replace(at, 6, run.errors.substr(from, run.errors.size() - from - 1));
    }
    EXPECT_EQ(run.errors, "morvMaterials: " + detail + "\n");
    for (const fs::path& mesh : meshes) {
        EXPECT_EQ(testing::readBytes((root / mesh).string()), before[mesh]) << mesh;
        EXPECT_EQ(fs::last_write_time(root / mesh), old) << mesh;
    }
}

const std::string noNameCanHold = ", which no name of a material text can hold";

// Built in a function and not listed in the macro below, because some cases depend on the platform
// and a #if cannot stand among the arguments of a macro.
std::vector<RefusedCase> refusedCases() {
    std::vector<RefusedCase> cases = {
        RefusedCase{"EmptyFrom", {"", "x", "."}, "", "-replaceNames: FROM is empty"},
        RefusedCase{"NoPath",
                    {"a", "b"},
                    "",
                    "-replaceNames: usage: morvMaterials -replaceNames [options] FROM TO <path>... or -replaceNames "
                    "[options] --rules FILE <path>..."},
        RefusedCase{"NoTo",
                    {"a"},
                    "",
                    "-replaceNames: usage: morvMaterials -replaceNames [options] FROM TO <path>... or -replaceNames "
                    "[options] --rules FILE <path>..."},
        RefusedCase{"UnknownOption",
                    {"--hole", "a", "b", "."},
                    "",
                    "-replaceNames: unknown option \"--hole\"; see \"morvMaterials -replaceNames --help\""},
        RefusedCase{"UnknownField",
                    {"--in", "texture,name", "a", "b", "."},
                    "",
                    "-replaceNames: --in takes a comma-separated list of texture, shader and technique"},
        RefusedCase{"EmptyField",
                    {"--in=", "a", "b", "."},
                    "",
                    "-replaceNames: --in takes a comma-separated list of texture, shader and technique"},
        RefusedCase{
            "NoThreads", {"-j", "0", "a", "b", "."}, "", "-replaceNames: -j needs a number of threads from 1 to 256"},
        RefusedCase{"RulesNeedAFile",
                    {".", "--rules"},
                    "",
                    "-replaceNames: \"--rules\" needs a value; see \"morvMaterials -replaceNames --help\""},
        RefusedCase{"MissingRulesFile", {"--rules", "RULES", "."}, "", "RULES: cannot open: REASON"},
        RefusedCase{
            "RulesNoTab", {"--rules", "RULES", "."}, "a\tb\n\nab\n", "RULES: line 3: no tab between FROM and TO"},
        RefusedCase{"RulesSecondTab",
                    {"--rules", "RULES", "."},
                    "a\tb\tc\n",
                    "RULES: line 1: a second tab at byte 4; a line holds FROM, one tab and TO"},
        RefusedCase{"RulesEmptyFrom", {"--rules", "RULES", "."}, "# x\n\tb\n", "RULES: line 2: FROM is empty"},
        RefusedCase{"RulesCarriageReturn",
                    {"--rules", "RULES", "."},
                    "a\tb\rc\n",
                    "RULES: line 1: TO holds a carriage return at byte 2" + noNameCanHold},
        RefusedCase{"RulesNul",
                    {"--rules", "RULES", "."},
                    std::string("a\tb\n\0x\ty\n", 9),
                    "RULES: line 2: FROM holds a NUL byte at byte 1" + noNameCanHold},
        RefusedCase{"RulesOnlyComments", {"--rules", "RULES", "."}, "# nothing\n\n", "RULES: no rule in the file"},
        RefusedCase{"PathFromOnlySeparators",
                    {"--path", "/\\", "x", "."},
                    "",
                    "-replaceNames: FROM is nothing but separators: as a path prefix it matches no name"},
        RefusedCase{"RulesPathFromOnlySeparators",
                    {"--path", "--rules", "RULES", "."},
                    "a\tb\n/\tc\n",
                    "RULES: line 2: FROM is nothing but separators: as a path prefix it matches no name"},
        RefusedCase{"SecondRulesFileBad",
                    {"--rules", "RULES", "--rules", "RULES", "."},
                    "\ta\n",
                    "RULES: line 1: FROM is empty"},
    };
#if !defined(_WIN32)  // a Windows command line cannot carry a line break through the command interpreter
    cases.insert(cases.end(), {
                                  RefusedCase{"LineFeedInTo",
                                              {"a", "b\nc", "."},
                                              "",
                                              "-replaceNames: TO holds a line feed at byte 2" + noNameCanHold},
                                  RefusedCase{"CarriageReturnInTo",
                                              {"a", "\r", "."},
                                              "",
                                              "-replaceNames: TO holds a carriage return at byte 1" + noNameCanHold},
                                  RefusedCase{"LineFeedInFrom",
                                              {"a\n", "b", "."},
                                              "",
                                              "-replaceNames: FROM holds a line feed at byte 2" + noNameCanHold},
                              });
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceRefused, ::testing::ValuesIn(refusedCases()), testing::CaseName());

// Meshes whose new names a text could not carry back are failed, untouched;
// a mesh in which nothing matched is left alone.
TEST(ReplaceNames, FailsAMeshWhoseNamesATextCannotCarry) {
    TempDir dir;
    // Replaces the textures of the first material and leaves the rest of the example as it is, so
    // the messages below speak of geom 0 lod 0 material 0.
    const auto write = [&](const char* name, std::vector<std::string> textures) {
        testing::MeshDesc desc = testing::crateExample();
        desc.geoms[0].levels[0].materials[0].textures = std::move(textures);
        testing::writeBytes(dir.file(name), testing::buildMesh(desc).bytes);
    };
    write("a.staticMesh", {"old/ lead.dds", "keep.dds"});  // the new name would begin with a blank
    write("b.staticMesh", {"old/x.dds", " lead.dds"});     // a name an export would cut, in a mesh rewritten
    write("c.staticMesh", {"new/x.dds", " lead.dds"});     // nothing matches: not rewritten, not failed
    write("d.staticMesh", {"old/x.dds", "keep.dds"});
    std::map<std::string, std::vector<std::uint8_t>> before;
    // The fourth mesh is left out, as it is the one the run has to change in spite of the failures
    // before it.
    for (const char* name : {"a.staticMesh", "b.staticMesh", "c.staticMesh"})
        before[name] = testing::readBytes(dir.file(name));

    // One thread, so that the output can be compared as a whole: a, b and d in this order.
    const ToolRun run = runTool({"-replaceNames", "-j", "1", "old/", "", "."}, {}, dir.path().string());
    // A failed mesh makes the exit code 1 even though d was changed.
    EXPECT_EQ(run.exitCode, 1);
    for (const auto& [name, bytes] : before) EXPECT_EQ(testing::readBytes(dir.file(name)), bytes) << name;
    // Joined by the library, so that the separator is the one the tool prints on this platform.
    const std::string a = (fs::path(".") / "a.staticMesh").string();
    const std::string b = (fs::path(".") / "b.staticMesh").string();
    const std::string d = (fs::path(".") / "d.staticMesh").string();
    // The third mesh has no block and counts as the one unchanged. The single changed name is d's:
    // the edits worked out for the failed meshes are not counted. Failed meshes are named again
    // after the summary.
    EXPECT_EQ(run.output, "[failed] " + a + "\nERROR! Unable to update mesh file!\n" + "[failed] " + b +
                              "\nERROR! Unable to update mesh file!\n" + "[changed] " + d + "\n" +
                              "change geom 0 lod 0 material 0 texture 0: \"old/x.dds\" -> \"x.dds\"\n"
                              "Replace summary: meshes changed 1, unchanged 1, failed 2; names changed 1\n"
                              "Failed mesh: " +
                              a + "\nFailed mesh: " + b + "\n");
    // The two reasons differ: in the first mesh the rule itself makes the bad name, so old and new
    // are told; in the second the name was there before and no rule touched it, but rewriting the
    // mesh would have to carry it through a text.
    EXPECT_EQ(run.errors,
              "morvMaterials: " + a +
                  ": geom 0 lod 0 material 0 texture 0 \"old/ lead.dds\" -> \" lead.dds\": the new "
                  "name begins with a blank, which a material text cannot carry; the mesh is left as it is\n"
                  "morvMaterials: " +
                  b +
                  ": geom 0 lod 0 material 0 texture 1 \" lead.dds\": the mesh holds a name that "
                  "begins with a blank, which a material text cannot carry; the mesh is left as it is\n");

    // Two meshes still hold " lead.dds" as a texture, but with no match there is nothing to
    // rewrite, so none fails and all four count as unchanged. The exit code is 1 because nothing
    // matched.
    const ToolRun none = runTool({"-replaceNames", "nowhere", "x", "."}, {}, dir.path().string());
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.output, "Replace summary: meshes changed 0, unchanged 4, failed 0; names changed 0\n");
}

}  // namespace
}  // namespace morv
