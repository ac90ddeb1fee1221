// Names that try to forge the tool's output: a mesh named with line breaks
// and lines of a report in it, with ESC and CR bytes. Every report line and
// detail line shows such a byte as \xNN, so each mesh gets one line and the
// batch one summary, and no byte reaches the terminal raw. The text's
// "// FILE:" line keeps the name on one line, so an unchanged export of such
// a mesh applies back. POSIX only: Windows names hold no control bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/crate_edit.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

const std::string forged = "evil\n[done] forged.staticMesh\nBatch summary: meshes done 99, failed 0\nx.staticMesh";
const std::string escaped = "evil\x1B[2J\rcursor.staticMesh";

int linesStartingWith(const std::string& text, const std::string& start) {
    int count = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, start.size(), start) == 0) ++count;
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return count;
}

bool hasRawControlBytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\n') || byte == 0x7F;
    });
}

class ForgedNames : public ::testing::TestWithParam<const char*> {};

TEST_P(ForgedNames, GetOneReportLineEachAndOneSummary) {
    const std::string command = GetParam();
    TempDir dir;
    fs::create_directory(dir.path() / "d");
    for (const std::string& name : {forged, escaped, std::string("plain.staticMesh")}) {
        writeBytes((dir.path() / "d" / name).string(), crateEdit().mesh);
        if (command == "-applyMaterials") writeBytes((dir.path() / "d" / name).string() + ".txt", crateEdit().text);
    }
    // Something to fail too: a text that does not fit, beside the forged name.
    if (command == "-applyMaterials") writeText((dir.path() / "d" / forged).string() + ".txt", "geom0\ngeom1\ngeom2\n");
    const ToolRun run = runTool({command, "d"}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, command == "-applyMaterials" ? 1 : 0) << run.output << run.errors;
    EXPECT_EQ(linesStartingWith(run.output, "[done] ") + linesStartingWith(run.output, "[failed] "), 3) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "Batch summary: "), 1) << run.output;
    EXPECT_FALSE(hasRawControlBytes(run.output)) << run.output;
    EXPECT_FALSE(hasRawControlBytes(run.errors)) << run.errors;
    EXPECT_NE(run.output.find(
                  "d/evil\\x0A[done] forged.staticMesh\\x0ABatch summary: meshes done 99, failed 0\\x0Ax.staticMesh"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("d/evil\\x1B[2J\\x0Dcursor.staticMesh"), std::string::npos) << run.output;
    if (command == "-applyMaterials") {
        EXPECT_EQ(linesStartingWith(run.errors, "morvMaterials: d/evil\\x0A[done]"), 1) << run.errors;
        EXPECT_EQ(linesStartingWith(run.errors, "morvMaterials: "),
                  static_cast<int>(std::count(run.errors.begin(), run.errors.end(), '\n')))
            << run.errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ForgedNames, ::testing::Values("-getMaterials", "-applyMaterials"),
                         [](const ::testing::TestParamInfo<const char*>& command) {
                             return std::string(command.param).substr(1);
                         });

// The single-file commands name the file in their own lines too.
TEST(ForgedNamesSingleFile, AreEscapedInTheSingleFileCommandsLines) {
    TempDir dir;
    const std::string mesh = dir.file(forged);
    writeBytes(mesh, crateEdit().mesh);
    writeText(mesh + ".txt", "geom0\ngeom1\ngeom2\n");
    const ToolRun apply = runTool({"-applyMaterial", mesh, mesh + ".txt"});
    EXPECT_EQ(apply.exitCode, 254);
    EXPECT_FALSE(hasRawControlBytes(apply.errors)) << apply.errors;
    EXPECT_EQ(linesStartingWith(apply.errors, "morvMaterials: "),
              static_cast<int>(std::count(apply.errors.begin(), apply.errors.end(), '\n')))
        << apply.errors;
    const ToolRun refused = runTool({"-getMaterial", dir.file("plain.staticMesh"), mesh});
    EXPECT_EQ(refused.output.find("[done]"), std::string::npos) << refused.output;
}

// An unchanged export of a mesh whose path holds line breaks, ESC and CR
// applies back to it, leaving every byte.
TEST(ForgedNamesSingleFile, ExportThenApplyOfTheUnchangedTextLeavesTheMesh) {
    for (const std::string& name : {forged, escaped}) {
        TempDir dir;
        const std::string mesh = dir.file(name);
        writeBytes(mesh, crateEdit().mesh);
        ASSERT_EQ(runTool({"-getMaterial", mesh, dir.file("t.txt")}).exitCode, 255);
        const std::string text = readText(dir.file("t.txt"));
        EXPECT_EQ(text.substr(0, text.find('\n')).find('\r'), std::string::npos);
        const ToolRun apply = runTool({"-applyMaterial", mesh, dir.file("t.txt")});
        EXPECT_EQ(apply.exitCode, 255) << apply.output << apply.errors;
        EXPECT_EQ(apply.output, "");
        EXPECT_EQ(apply.errors, "") << "the header names this very mesh";
        EXPECT_EQ(readBytes(mesh), crateEdit().mesh);
    }
}

}  // namespace
}  // namespace morv::testing
