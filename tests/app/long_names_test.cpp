// Wherever the target's name fits, its temporaries fit too: a file name of
// the system's longest (255 bytes), a path of 300 characters (past the
// classic Windows limit), a path of the system's longest (4,095 bytes on
// Linux), and a path through as many symbolic links as the system follows
// (40 on Linux; one more is refused, as the system refuses it).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/crate_edit.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

enum class Command { Apply, Export };

enum class Shape {
    NameAtLimit,  // a 255-byte file name
    PathAtLimit,  // a 4,095-byte path
    PathOf300,    // 300 characters: past Windows's classic limit of 260
    LinkChain,    // a chain of symbolic links to the file
};

struct LongNameCase {
    const char* name;
    Command command;
    Shape shape;
    int links = 0;  // LinkChain: how many
    bool completes = true;
};

constexpr std::size_t kNameLimit = 255;
constexpr std::size_t kPathLimit = 4095;

// A name of exactly length bytes that ends in extension.
std::string nameOfLength(std::size_t length, const std::string& extension) {
    return std::string(length - extension.size(), 'n') + extension;
}

class LongName : public ::testing::TestWithParam<LongNameCase> {};

TEST_P(LongName, FitsItsTemporaries) {
    const LongNameCase& c = GetParam();
    TempDir dir;
    const std::string extension = c.command == Command::Apply ? ".staticMesh" : ".txt";
    fs::path folder = dir.path();
    std::string typed;  // the target as typed on the command line
    std::string real;   // the file it names
    switch (c.shape) {
    case Shape::NameAtLimit: typed = real = (folder / nameOfLength(kNameLimit, extension)).string(); break;
    case Shape::PathAtLimit:
        // Folders of 200-byte names, then a last name that makes the path 4,095 bytes.
        while (kPathLimit - folder.string().size() > kNameLimit) folder /= std::string(200, 'd');
        fs::create_directories(folder);
        typed = real = (folder / nameOfLength(kPathLimit - folder.string().size() - 1, extension)).string();
        ASSERT_EQ(typed.size(), kPathLimit);
        break;
    case Shape::PathOf300:
        folder /= std::string(100, 'd');
        fs::create_directories(folder);
        typed = real = (folder / nameOfLength(300 - folder.string().size() - 1, extension)).string();
        ASSERT_EQ(typed.size(), 300u);
        break;
    case Shape::LinkChain:
        real = (folder / ("real" + extension)).string();
        for (int i = c.links; i >= 1; --i) {
            const std::string next = i == c.links ? "real" + extension : "link" + std::to_string(i + 1) + extension;
            fs::create_symlink(next, folder / ("link" + std::to_string(i) + extension));
        }
        typed = (folder / ("link1" + extension)).string();
        break;
    }

    const std::string mesh = c.command == Command::Apply ? typed : dir.file("crate.staticMesh");
    const std::string text = c.command == Command::Apply ? dir.file("edit.txt") : typed;
    const std::string oldText = "// an earlier export\n";
    std::vector<std::uint8_t> newBytes;
    if (c.command == Command::Apply) {
        writeBytes(real, crateEdit().mesh);
        writeBytes(text, crateEdit().text);
        newBytes = crateEdit().editedMesh;
    } else {
        writeBytes(mesh, crateEdit().mesh);
        writeText(real, oldText);
        newBytes = exportOf(mesh);
    }
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(fs::path(real).parent_path()))
        before.push_back(entry.path().string());

    const ToolRun run = runTool({c.command == Command::Apply ? "-applyMaterial" : "-getMaterial", mesh, text});
    if (c.completes) {
        EXPECT_EQ(run.exitCode, 255) << run.output;
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(readBytes(real) == newBytes) << "the target does not hold the new bytes";
    } else {
        EXPECT_EQ(run.exitCode, 254);
        EXPECT_EQ(run.output, c.command == Command::Apply
                                  ? "ERROR! FILE OPEN FAILED!\nERROR! Unable to update mesh file!\n"
                                  : "ERROR! Unable to write material file!\n");
        if (c.command == Command::Apply) {
            EXPECT_TRUE(readBytes(real) == crateEdit().mesh) << "the mesh changed";
        } else {
            EXPECT_EQ(readText(real), oldText);
        }
    }
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(fs::path(real).parent_path()))
        after.push_back(entry.path().string());
    EXPECT_EQ(after.size(), before.size()) << "a temporary was left, or a link replaced";
    if (c.shape == Shape::LinkChain) {
        for (int i = 1; i <= c.links; ++i)
            EXPECT_TRUE(fs::is_symlink(folder / ("link" + std::to_string(i) + extension))) << "link " << i;
    }
}

std::vector<LongNameCase> longNameCases() {
    std::vector<LongNameCase> cases{LongNameCase{"ApplyNameAtLimit", Command::Apply, Shape::NameAtLimit},
                                    LongNameCase{"ExportNameAtLimit", Command::Export, Shape::NameAtLimit},
                                    LongNameCase{"ApplyPathOf300", Command::Apply, Shape::PathOf300},
                                    LongNameCase{"ExportPathOf300", Command::Export, Shape::PathOf300}};
#if !defined(_WIN32)
    // Linux's limits; the Windows ones are tested in the Windows suite.
    cases.insert(cases.end(), {LongNameCase{"ApplyPathAtLimit", Command::Apply, Shape::PathAtLimit},
                               LongNameCase{"ExportPathAtLimit", Command::Export, Shape::PathAtLimit},
                               LongNameCase{"ApplyThrough40Links", Command::Apply, Shape::LinkChain, 40},
                               LongNameCase{"ExportThrough40Links", Command::Export, Shape::LinkChain, 40},
                               LongNameCase{"ApplyThrough41Links", Command::Apply, Shape::LinkChain, 41, false},
                               LongNameCase{"ExportThrough41Links", Command::Export, Shape::LinkChain, 41, false}});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Names, LongName, ::testing::ValuesIn(longNameCases()), CaseName());

}  // namespace
}  // namespace morv::testing
