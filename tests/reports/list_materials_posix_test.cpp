// A CSV listing on a real terminal (a pty from script): a hostile name's
// ESC and CR show as \xNN and cannot redraw what the terminal shows; to a
// pipe the same listing keeps its bytes, for the programs that read it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/fault_tools.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::ToolRun;

TEST(ListMaterialsOnATerminal, CsvShowsControlBytesInNamesAsEscapes) {
    if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "script is not installed (bsdutils)";
    testing::TempDir dir;
    testing::MeshDesc desc = testing::crateExample();
    desc.geoms[0].levels[0].materials[0].shader = "a\x1b[2Jb.fx";      // clears the screen
    desc.geoms[0].levels[0].materials[1].technique = "over\rwritten";  // quoted in the CSV
    testing::writeBytes(dir.file("m.staticMesh"), testing::buildMesh(desc).bytes);

    const ToolRun piped = testing::runTool({"-listMaterials", "--format", "csv", dir.file("m.staticMesh")});
    ASSERT_EQ(piped.exitCode, 0);
    EXPECT_NE(piped.output.find(",shader,,a\x1b[2Jb.fx\r\n"), std::string::npos) << "byte for byte to a pipe";
    EXPECT_NE(piped.output.find(",technique,,\"over\rwritten\"\r\n"), std::string::npos);

    const std::string command = testing::shellQuoted(testing::toolPath()) + " -listMaterials --format csv " +
                                testing::shellQuoted(dir.file("m.staticMesh"));
    const std::string log = dir.file("terminal");
    ASSERT_EQ(
        std::system(
            ("script -qec " + testing::shellQuoted(command) + " " + testing::shellQuoted(log) + " >/dev/null").c_str()),
        0);
    const std::string shown = testing::readText(log);
    EXPECT_NE(shown.find(",shader,,a\\x1B[2Jb.fx"), std::string::npos) << shown;
    EXPECT_NE(shown.find(",technique,,\"over\\x0Dwritten\""), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "no ESC reaches the terminal";
    // Each row still ends in its CR LF (which the terminal shows as CR CR LF).
    EXPECT_NE(shown.find("mesh,geom,lod,material,field,index,value\r\r\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\\x0D\r"), std::string::npos) << shown;
}

}  // namespace
}  // namespace morv
