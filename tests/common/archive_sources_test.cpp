// Zip archives made by Python's zipfile as the commands' sources and roots:
// -listMaterials, -checkTextures (as the meshes' source and as a root) and
// -getMaterials --texts give what they give for the same files unpacked,
// whatever the archive's layout and at any number of threads; the
// commands that write refuse archives before anything is done; and each
// damaged or refused member gets its detail and status, the rest still read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"
#include "tests/support/zip_maker.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::runTool;
using testing::TempDir;
using testing::ToolRun;
using testing::ZipEntry;

// Builds a small tree of meshes and textures, packs it into zip archives and runs the tool on
// both, expecting the same output once the path prefix is swapped. The fixture writes the tree as
// "unpacked" before each test, entries() turns it into archive members, and run() starts the tool
// inside the temporary folder. Other tests make archives by hand, some with bytes patched
// afterwards, to check lookup order, walk order, refusals and damage. Meshes come from this
// helper, whose second material always names textures/a.dds, so an archive without that file has a
// missing texture.
testing::MeshDesc meshNaming(MeshKind kind, const std::string& shader, const std::vector<std::string>& textures) {
    testing::MeshDesc desc;
    desc.kind = kind;
    desc.version = 10;
    desc.vertexCount = 2000;  // geometry to step over before the materials
    desc.geoms.resize(1);
    desc.geoms[0].levels.resize(1);
    desc.geoms[0].levels[0].materials.push_back(testing::materialOf(0, shader, "Opaque", textures));
    desc.geoms[0].levels[0].materials.push_back(testing::materialOf(3, shader + "2", "Glass", {"textures/a.dds"}));
    return desc;
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    testing::writeBytes(path.string(), bytes);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. from must not be empty: an empty string matches everywhere and the loop
// would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Every file below folder with its bytes, by path below it.
std::vector<std::pair<std::string, std::string>> filesBelow(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    // A folder that was never created counts as empty, so a command that wrote nothing shows up as
    // a difference in the comparison and not as an exception from the iterator.
    if (!fs::exists(folder)) return files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            files.emplace_back(fs::relative(item.path(), folder).generic_string(),
                               testing::readText(item.path().string()));
    // Directory iteration has no fixed order; sorting lets two results be compared with ==.
    std::sort(files.begin(), files.end());
    return files;
}

class ArchiveSources : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp at once and the test body is not run, so nothing below may be
        // needed for clean-up.
        if (!testing::canMakeZips()) GTEST_SKIP() << "no python3 to make the archives";
        const fs::path game = dir.path() / "unpacked";
        writeFile(game / "textures" / "a.dds", {1});
        // The meshes ask for textures/stone.dds, so in this folder the texture exists only in
        // another letter case.
        writeFile(game / "textures" / "Stone.DDS", {2});
        writeFile(game / "textures" / "sub" / "b.dds", {3});
        writeFile(game / "Texturen" / "\xC3\xA4rger.dds", {4});
        writeFile(game / "readme.txt", {5});
        // One reference uses backslashes for a file in a subfolder, one names no file at all, and
        // one holds a UTF-8 letter, so each way of looking up a name is met in one mesh.
        const std::vector<std::string> textures = {"textures/a.dds", "textures\\sub\\b.dds", "textures/stone.dds",
                                                   "textures/missing.dds", "Texturen/\xC3\xA4rger.dds"};
        writeFile(game / "z.staticMesh", testing::buildMesh(meshNaming(MeshKind::StaticMesh, "z.fx", textures)).bytes);
        writeFile(game / "objects" / "b.bundledMesh",
                  testing::buildMesh(meshNaming(MeshKind::BundledMesh, "b.fx", textures)).bytes);
        writeFile(game / "objects" / "a" / "deep.skinnedMesh",
                  testing::buildMesh(meshNaming(MeshKind::SkinnedMesh, "deep.fx", {"textures/a.dds"})).bytes);
        // The file name is a single three-byte UTF-8 character, and the texture it asks for
        // differs from textures/a.dds only in letter case.
        writeFile(game / "objects" / "\xE6\x9C\xA8.staticMesh",
                  testing::buildMesh(meshNaming(MeshKind::StaticMesh, "wood.fx", {"Textures/A.dds"})).bytes);
        // Three bytes that are no mesh: the listing must still end with 0, so files of this suffix
        // have to be passed over.
        writeFile(game / "objects" / "col.collisionMesh", {9, 9, 9});
    }

    // Working inside the temporary folder keeps the arguments relative, so the printed paths start
    // with "unpacked/" or the archive's name and can be swapped by plain text replacement.
    ToolRun run(const std::vector<std::string>& args) { return runTool(args, {}, dir.path().string()); }

    // The unpacked folder's files as entries, in a layout.
    std::vector<ZipEntry> entries(const std::string& method, bool folders, bool backslashes) {
        std::vector<ZipEntry> files = testing::entriesOfFolder((dir.path() / "unpacked").string(), method);
        std::vector<ZipEntry> all;
        for (ZipEntry& file : files) {
            if (folders) {
                // A folder entry before the first file below it, as archivers write them.
                for (std::size_t at = file.name.find('/'); at != std::string::npos; at = file.name.find('/', at + 1)) {
                    // The slash stays in the name, as zip marks a folder entry by it:
                    // "objects/a/deep.skinnedMesh" gives "objects/" and then "objects/a/".
                    const std::string folder = file.name.substr(0, at + 1);
                    // Several files share a folder, so it is added only if no earlier file has
                    // brought it in.
                    if (std::none_of(all.begin(), all.end(), [&](const ZipEntry& e) { return e.name == folder; }))
                        all.push_back({folder, {}, "stored"});
                }
            }
            // Must come after the folder loop, which finds the parts of the name by their forward
            // slashes.
            if (backslashes) std::replace(file.name.begin(), file.name.end(), '/', '\\');
            all.push_back(std::move(file));
        }
        // Not in name order: the walk puts them in its own.
        std::reverse(all.begin(), all.end());
        return all;
    }

    // GoogleTest makes a new fixture object for each test, so archives and results written here
    // cannot meet those of another test.
    TempDir dir;
};

// One way of packing the same files. The label serves as the trace of a failure and also ends the
// name of the layout's texts folder, so it must be unique.
struct ArchiveLayout {
    const char* label;
    const char* method;
    bool zip64;
    bool folders;
    bool backslashes;
};

// The first two rows differ only in the compression method; each later row turns on a single flag,
// so a failing label points at one property.
const ArchiveLayout layouts[] = {
    {"stored", "stored", false, false, false},       {"deflated", "deflated", false, false, false},
    {"zip64", "deflated", true, false, false},       {"with folder entries", "deflated", false, true, false},
    {"names with \\", "stored", false, false, true},
};

// The runs on the unpacked folder are the expected values; they are checked first with ASSERT,
// since two outputs that are equally empty or wrong would otherwise compare as equal.
TEST_F(ArchiveSources, ListCheckAndExportGiveWhatTheUnpackedFolderGives) {
    const ToolRun listedCsv = run({"-listMaterials", "unpacked"});
    const ToolRun listedJson = run({"-listMaterials", "--format", "jsonl", "unpacked"});
    ASSERT_EQ(listedCsv.exitCode, 0) << listedCsv.errors;
    ASSERT_NE(listedCsv.output.find("unpacked/objects/a/deep.skinnedMesh"), std::string::npos);
    const ToolRun checked = run({"-checkTextures", "--root", "unpacked", "unpacked"});
    ASSERT_EQ(checked.exitCode, 1);  // the missing texture and the one in another case
    ASSERT_NE(checked.output.find("missing.dds"), std::string::npos) << checked.output;
    ASSERT_EQ(run({"-getMaterials", "-q", "--texts", "fromFolder", "unpacked"}).exitCode, 0);
    const auto textsOfFolder = filesBelow(dir.path() / "fromFolder");
    // One text for each of the four meshes: z, b, deep and the one with the UTF-8 name. The
    // collision mesh gives none.
    ASSERT_EQ(textsOfFolder.size(), 4u);

    for (const ArchiveLayout& layout : layouts) {
        SCOPED_TRACE(layout.label);
        const std::string archive = "game.ZIP";  // any letter case of the suffix
        // Each layout is written under the same archive name, so the expected output differs from
        // the folder's by one prefix whatever the layout.
        testing::makeZip(dir.file(archive), entries(layout.method, layout.folders, layout.backslashes), layout.zip64);
        // One thread and several must print the same text, so the order of the output may not
        // depend on which mesh is finished first.
        for (const std::string jobs : {"1", "4"}) {
            SCOPED_TRACE("-j " + jobs);
            const ToolRun csv = run({"-listMaterials", "-j", jobs, archive});
            EXPECT_EQ(csv.exitCode, 0) << csv.errors;
            EXPECT_EQ(csv.output, replaced(listedCsv.output, "unpacked/", archive + "/"));
            const ToolRun json = run({"-listMaterials", "--format", "jsonl", "-j", jobs, archive});
            EXPECT_EQ(json.output, replaced(listedJson.output, "unpacked/", archive + "/"));
            // The archive as the meshes' source, as the root, and as both.
            const ToolRun sources = run({"-checkTextures", "-j", jobs, "--root", "unpacked", archive});
            EXPECT_EQ(sources.exitCode, 1);
            // Only the "first in:" paths are swapped: the root is still the folder, so the "found
            // as:" paths must go on naming unpacked/.
            EXPECT_EQ(sources.output, replaced(checked.output, "first in: unpacked/", "first in: " + archive + "/"));
            const ToolRun root = run({"-checkTextures", "-j", jobs, "--root", archive, "unpacked"});
            EXPECT_EQ(root.exitCode, 1);
            // The reverse case: the meshes come from the folder and the textures from the archive,
            // so only "found as:" changes.
            EXPECT_EQ(replaced(root.output, "found as: " + archive + "/", "found as: unpacked/"), checked.output);
            const ToolRun both = run({"-checkTextures", "-j", jobs, "--root", archive, archive});
            // With the archive in both roles each path starts with its name, and the whole prefix
            // can be turned back.
            EXPECT_EQ(replaced(both.output, archive + "/", "unpacked/"), checked.output);
        }
        // A folder of its own for each layout; in a shared one, texts left by an earlier layout
        // would hide those a later one fails to write.
        const std::string texts = std::string("fromArchive-") + layout.label;
        const ToolRun exported = run({"-getMaterials", "-q", "-j", "3", "--texts", texts, archive});
        EXPECT_EQ(exported.exitCode, 0) << exported.output << exported.errors;
        // The same texts at the same places; only the header names the mesh as given.
        auto textsOfArchive = filesBelow(dir.path() / texts);
        for (auto& [path, text] : textsOfArchive) text = replaced(text, archive + "/", "unpacked/");
        // Compares paths and contents together, so a text that is missing, extra or in the wrong
        // place fails as well as one that differs.
        EXPECT_EQ(textsOfArchive, textsOfFolder);
    }
}

// Both orders are run on the same meshes, to tell what depends on the order of the roots from what
// does not.
TEST_F(ArchiveSources, RootsOfBothKindsAreLookedUpInTheOrderGiven) {
    // The mod's archive has the textures in another case than the game's folder.
    testing::makeZip(dir.file("mod.zip"), {{"Textures/Missing.dds", {7}}, {"textures/stone.dds", {8}}});
    const ToolRun archiveFirst = run({"-checkTextures", "--root", "mod.zip", "--root", "unpacked", "unpacked"});
    const ToolRun folderFirst = run({"-checkTextures", "--root", "unpacked", "--root", "mod.zip", "unpacked"});
    EXPECT_EQ(archiveFirst.exitCode, 1);
    // "textures/stone.dds" is found exactly in the archive; "missing.dds" only
    // in another case there, and told as the archive's member.
    EXPECT_NE(archiveFirst.output.find("mod.zip/Textures/Missing.dds"), std::string::npos) << archiveFirst.output;
    EXPECT_EQ(archiveFirst.output.find("stone.dds"), std::string::npos) << archiveFirst.output;
    // Here the folder comes first and holds only Stone.DDS, yet nothing is told: an exact match in
    // a later root wins over a match in another case in an earlier one.
    EXPECT_EQ(folderFirst.output.find("stone.dds"), std::string::npos) << folderFirst.output;
    EXPECT_NE(folderFirst.output.find("mod.zip/Textures/Missing.dds"), std::string::npos);
    // The game folder's own "Texturen/ärger.dds" is found under either order.
    EXPECT_EQ(archiveFirst.output.find("rger.dds"), std::string::npos) << archiveFirst.output;
}

// Short names (held inside their strings) and folder entries, as an
// archiver writes them: the walk's order is sorted without a name moving
// under the parts it is compared by (this layout crashed the tool once).
TEST_F(ArchiveSources, AnArchiveOfShortNamesIsWalkedInAFoldersOrder) {
    const std::vector<std::uint8_t> mesh =
        testing::buildMesh(
            meshNaming(MeshKind::StaticMesh, "ok.fx", {"crate/wood_c.tga", "crate/wood_n.tga", "crate/glass.tga"}))
            .bytes;
    // The members are stored out of order, with meshes/ first and a.staticMesh near the end, so a
    // walk that kept the archive's order would fail the comparison below.
    testing::makeZip(dir.file("short.zip"), {{"meshes/", {}, "stored"},
                                             {"meshes/crate.staticMesh", mesh},
                                             {"crate/", {}, "stored"},
                                             {"crate/Wood_N.tga", {1}},
                                             {"crate/glass.tga", {2}},
                                             {"crate/wood_c.tga", {3}},
                                             {"crate/wood_low.tga", {4}},
                                             {"a.staticMesh", mesh},
                                             {"b/c/d.staticMesh", mesh}});
    const ToolRun checked = run({"-checkTextures", "--root", "short.zip", "short.zip"});
    // The status is 1 for two reasons: wood_n.tga is there only as Wood_N.tga, and textures/a.dds,
    // named by the second material, is not in this archive.
    EXPECT_EQ(checked.exitCode, 1) << checked.errors;
    EXPECT_NE(checked.output.find("found as: short.zip/crate/Wood_N.tga"), std::string::npos) << checked.output;
    const ToolRun listed = run({"-listMaterials", "short.zip"});
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    // The comma ends the path column, so the search finds a row of exactly this mesh and not a
    // longer path.
    const std::size_t a = listed.output.find("short.zip/a.staticMesh,");
    const std::size_t d = listed.output.find("short.zip/b/c/d.staticMesh,");
    const std::size_t crate = listed.output.find("short.zip/meshes/crate.staticMesh,");
    EXPECT_TRUE(a != std::string::npos && d != std::string::npos && crate != std::string::npos && a < d && d < crate)
        << listed.output;
}

TEST_F(ArchiveSources, CommandsThatWriteRefuseArchivesBeforeAnythingIsDone) {
    testing::makeZip(dir.file("game.zip"), entries("deflated", false, false));
    // Takes in the archive and the unpacked folder alike, names and bytes, as everything lies
    // below the one temporary folder.
    const auto before = filesBelow(dir.path());
    // Where a line has two sources the folder stands before the archive: a command that checked
    // each source only on reaching it would already have changed the folder. -checkTextures is
    // here because of --fix-case; without it, archives are accepted as sources.
    const std::vector<std::vector<std::string>> lines = {
        {"-getMaterials", "unpacked", "game.zip"},
        {"-applyMaterials", "unpacked", "game.zip"},
        {"-applyMaterials", "--texts", "texts", "game.zip"},
        {"-replaceNames", "z.fx", "y.fx", "unpacked", "game.zip"},
        {"-restoreMeshes", "game.zip"},
        {"-checkTextures", "--fix-case", "--root", "unpacked", "game.zip"},
    };
    for (const std::vector<std::string>& line : lines) {
        SCOPED_TRACE(line[0] + " " + line[1]);
        const ToolRun refused = run(line);
        // Status 2 stands for a command line that is refused, unlike the 1 of a run that went
        // through and found problems.
        EXPECT_EQ(refused.exitCode, 2) << refused.output << refused.errors;
        EXPECT_NE(refused.errors.find("game.zip: is a zip archive"), std::string::npos) << refused.errors;
        EXPECT_EQ(filesBelow(dir.path()), before);
    }
}

// The offset of the central directory entry of the member named name.
std::size_t directoryEntryOf(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    // The length is given because the signature is raw bytes. The same four bytes may also turn up
    // inside member data, so a hit counts only if the name after it matches too.
    const std::string signature("PK\x01\x02", 4);
    const std::string all(bytes.begin(), bytes.end());
    for (std::size_t at = all.find(signature); at != std::string::npos; at = all.find(signature, at + 1)) {
        // The name's length is two bytes, low byte first, at offset 28 of the entry, and the name
        // itself starts at 46. For "b/locked.staticMesh" the bytes are 0x13 and 0x00, which gives
        // 19.
        const std::size_t length = std::size_t{bytes[at + 28]} | (std::size_t{bytes[at + 29]} << 8);
        // Comparing the full stored length means that a name which merely starts with the wanted
        // one does not match.
        if (all.compare(at + 46, length, name) == 0) return at;
    }
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // and the caller goes on with offset 0.
    ADD_FAILURE() << "no entry for " << name;
    return 0;
}

TEST_F(ArchiveSources, RefusedMembersAndDamagedArchivesAreToldAndTheRestRead) {
    const std::vector<std::uint8_t> mesh =
        testing::buildMesh(meshNaming(MeshKind::StaticMesh, "ok.fx", {"textures/a.dds"})).bytes;
    std::vector<std::uint8_t> big = mesh;
    big.resize(200000, 0);  // bytes after the section: the member's end lies far beyond what is read
    testing::makeZip(dir.file("mixed.zip"), {{"a/ok.staticMesh", mesh},
                                             {"b/locked.staticMesh", mesh},
                                             {"c/bzip.staticMesh", mesh, "bzip2"},
                                             {"d/bomb.staticMesh", big},
                                             {"e/cut.staticMesh", mesh}});
    // The archive is made whole and then patched in its central directory only. The local headers
    // keep what the maker wrote, so the errors expected below rest on the directory's values.
    std::vector<std::uint8_t> bytes = testing::readBytes(dir.file("mixed.zip"));
    // Bit 0 of the flags at offset 8 marks a member as encrypted; the data itself stays plain, so
    // the flag alone must lead to the refusal.
    bytes[directoryEntryOf(bytes, "b/locked.staticMesh") + 8] |= 1;  // encrypted
    const std::size_t bomb = directoryEntryOf(bytes, "d/bomb.staticMesh");
    // This is the top byte of the four-byte uncompressed size at offset 24: the 200000 of the
    // member becomes 0x7F000000 + 200000 = 2130906432.
    bytes[bomb + 27] = 0x7F;  // declares some 2 GB from a few hundred bytes
    const std::size_t cut = directoryEntryOf(bytes, "e/cut.staticMesh");
    // The compressed size cut to half: the deflate stream ends inside it.
    const std::uint32_t compressed =
        std::uint32_t{bytes[cut + 20]} | (std::uint32_t{bytes[cut + 21]} << 8) | (std::uint32_t{bytes[cut + 22]} << 16);
    // Written back low byte first, as it was read: a size of 1000 becomes 500, stored as 0xF4,
    // 0x01, 0x00. The fourth byte is left alone, being 0 for members this small.
    bytes[cut + 20] = static_cast<std::uint8_t>(compressed / 2);
    bytes[cut + 21] = static_cast<std::uint8_t>(compressed / 2 >> 8);
    bytes[cut + 22] = static_cast<std::uint8_t>(compressed / 2 >> 16);
    testing::writeBytes(dir.file("mixed.zip"), bytes);

    const ToolRun listed = run({"-listMaterials", "mixed.zip"});
    // One unreadable member is enough for status 1, even though the whole one is still listed.
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_NE(listed.output.find("mixed.zip/a/ok.staticMesh,0,0,0,shader,,ok.fx"), std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find("locked"), std::string::npos);
    EXPECT_EQ(listed.output.find("bomb.staticMesh,"), std::string::npos);
    // Each message names the archive and the member together, so the user can tell which one
    // failed. Method 12 is the zip format's number for bzip2.
    for (const char* expected : {"mixed.zip/b/locked.staticMesh: member is encrypted (not read)",
                                 "mixed.zip/c/bzip.staticMesh: member is compressed by method 12",
                                 "mixed.zip/d/bomb.staticMesh: zip bomb refused",
                                 "mixed.zip/e/cut.staticMesh: damaged archive: member's compressed data"})
        EXPECT_NE(listed.errors.find(expected), std::string::npos) << expected << "\n" << listed.errors;

    // A damaged archive: told, not read, and no crash, in each reading command.
    const std::vector<std::pair<const char*, std::function<void(std::vector<std::uint8_t>&)>>> damages = {
        {"truncated", [](auto& b) { b.resize(b.size() / 2); }},
        {"directory past the end", [](auto& b) { b[b.size() - 22 + 19] = 0x7F; }},
        {"count beyond the directory", [](auto& b) { b[b.size() - 22 + 10] = b[b.size() - 22 + 11] = 0xFF; }},
    };
    // The last two edits count from the end record, 22 bytes long in an archive without a comment.
    // Its byte 19 is the top byte of the directory's offset, and bytes 10 and 11 hold the number
    // of entries, raised here to 65535 where the directory has five.
    for (const auto& [label, edit] : damages) {
        SCOPED_TRACE(label);
        // Read afresh for each case, so that the damages do not add up.
        std::vector<std::uint8_t> damaged = testing::readBytes(dir.file("mixed.zip"));
        edit(damaged);
        testing::writeBytes(dir.file("damaged.zip"), damaged);
        // The damaged archive stands before the folder, which shows that the run goes on to the
        // next source after the error.
        const ToolRun list = run({"-listMaterials", "damaged.zip", "unpacked"});
        EXPECT_EQ(list.exitCode, 1);
        EXPECT_NE(list.errors.find("damaged.zip: damaged archive: "), std::string::npos) << list.errors;
        EXPECT_NE(list.output.find("unpacked/z.staticMesh"), std::string::npos);
        const ToolRun exported = run({"-getMaterials", "--texts", "texts", "damaged.zip"});
        EXPECT_EQ(exported.exitCode, 1);
        // The message names the archive alone, as its directory gives no members that could be
        // told one by one.
        EXPECT_NE(exported.output.find("Not read: damaged.zip\n"), std::string::npos) << exported.output;
        // As a root the archive holds no meshes, so this shows that the damage is also told where
        // only textures are looked up.
        const ToolRun root = run({"-checkTextures", "--root", "damaged.zip", "unpacked"});
        EXPECT_EQ(root.exitCode, 1);
        EXPECT_NE(root.errors.find("damaged.zip: damaged archive: "), std::string::npos) << root.errors;
    }
}

TEST_F(ArchiveSources, MemberPathsThatLeaveTheTextsFolderAreNotMirrored) {
    const std::vector<std::uint8_t> mesh =
        testing::buildMesh(meshNaming(MeshKind::StaticMesh, "ok.fx", {"textures/a.dds"})).bytes;
    // Four ways out of the folder: a leading "..", a path that climbs out only once it is resolved
    // (a/../../up becomes ../up), an absolute path and a drive letter. The last member is harmless
    // and must still be exported.
    testing::makeZip(dir.file("evil.zip"), {{"../escape.staticMesh", mesh},
                                            {"a/../../up.staticMesh", mesh},
                                            {"/abs/root.staticMesh", mesh},
                                            {"C:/drive.staticMesh", mesh},
                                            {"fine/ok.staticMesh", mesh}});
    fs::create_directories(dir.path() / "out" / "texts");
    // Calls runTool directly because run() works in the temporary folder itself. One level down,
    // in "out", a text that leaves "texts" still lands inside the temporary folder, where the
    // checks can see it.
    const ToolRun run1 =
        runTool({"-getMaterials", "--texts", "texts", "../evil.zip"}, {}, (dir.path() / "out").string());
    EXPECT_EQ(run1.exitCode, 1) << run1.output;
    // The path is told as it is stored in the archive, not resolved, so that the member can be
    // found there.
    for (const char* member :
         {"../escape.staticMesh", "a/../../up.staticMesh", "/abs/root.staticMesh", "C:/drive.staticMesh"})
        EXPECT_NE(run1.errors.find(std::string("../evil.zip/") + member + ": member path"), std::string::npos)
            << member << "\n"
            << run1.errors;
    // Only the one that stays below DIR was written, and nothing beside or above it.
    const std::vector<std::string> written = {"texts/fine/ok.staticMesh.txt"};
    std::vector<std::string> found;
    // The whole list is compared, so a text beside "texts", such as out/escape.staticMesh.txt,
    // would fail just as a missing one would.
    for (const auto& [path, text] : filesBelow(dir.path() / "out")) found.push_back(path);
    EXPECT_EQ(found, written);
    // Where the member paths would lead if they were taken from "out" itself and not from "texts"
    // below it: out/../escape and out/a/../../up both end here.
    EXPECT_FALSE(fs::exists(dir.path() / "escape.staticMesh.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "up.staticMesh.txt"));
}

}  // namespace
}  // namespace morv
