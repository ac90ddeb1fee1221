// Messages are best effort: with standard output a pipe whose reader is
// gone (| grep -q, | head), a full device or a closed descriptor, each
// command does exactly what it does with a working one, to the same files
// and the same exit status. POSIX only: SIGPIPE, /dev/full and closed
// descriptors are POSIX mechanisms.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/process.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

enum class Output { ClosedPipe, FullDevice, ClosedDescriptor };

// Each command prints at least one message: a warning on success, errors on
// failure.
struct Command {
    const char* name;
    std::vector<std::string> args;
};

const Command commands[] = {
    {"ApplyWithWarning", {"-applyMaterial", "m.staticMesh", "fewer.txt"}},
    {"ApplyOfAMissingText", {"-applyMaterial", "m.staticMesh", "missing.txt"}},
    {"ApplyThatDoesNotFit", {"-applyMaterial", "m.staticMesh", "more.txt"}},
    {"ExportWithWarning", {"-getMaterial", "v5.bundledMesh", "out.txt"}},
    {"ExportOfAMissingMesh", {"-getMaterial", "missing.staticMesh", "out.txt"}},
};

// The same files in every folder: the example mesh, a text with one texture
// too few (a warning, then the rewrite), one with a geometry node too many,
// and a mesh of an unusual version (a warning on loading).
void setUpFolder(const TempDir& dir) {
    writeBytes(dir.file("m.staticMesh"), buildMesh(crateExample()).bytes);
    MeshDesc v5 = crateExample();
    v5.kind = MeshKind::BundledMesh;
    v5.version = 5;
    writeBytes(dir.file("v5.bundledMesh"), buildMesh(v5).bytes);
    ASSERT_EQ(runTool({"-getMaterial", "m.staticMesh", "full.txt"}, {}, dir.path().string()).exitCode, 255);
    std::string text = readText(dir.file("full.txt"));
    std::filesystem::remove(dir.file("full.txt"));
    const std::size_t texture = text.find("Texture: crate/glass.tga");
    ASSERT_NE(texture, std::string::npos);
    std::string fewer = text;
    fewer.replace(texture, 8, "Ignored:");
    const std::size_t rename = fewer.find("Shader: plain.fx");
    fewer.replace(rename, 16, "Shader: oak.fx");
    writeText(dir.file("fewer.txt"), fewer);
    writeText(dir.file("more.txt"), text + "geom2\n");
}

std::map<std::string, std::string> snapshot(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.entries()) files[name] = readText(dir.file(name));
    return files;
}

int runWithOutput(const std::vector<std::string>& args, const TempDir& dir, Output output) {
    switch (output) {
    case Output::ClosedPipe: {
        int ends[2];
        if (pipe(ends) != 0) return -1;
        close(ends[0]);  // the reader is gone before the tool writes a byte
        const pid_t tool = startTool(args, dir.path().string(), ends[1]);
        close(ends[1]);
        return waitForExit(tool);
    }
    case Output::FullDevice: {
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full < 0) return -1;
        const pid_t tool = startTool(args, dir.path().string(), full);
        close(full);
        return waitForExit(tool);
    }
    case Output::ClosedDescriptor: return waitForExit(startTool(args, dir.path().string(), -1));
    }
    return -1;
}

struct OutputCase {
    std::string name;
    Command command;
    Output output;
};

class BrokenOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(BrokenOutput, ChangesNeitherTheFilesNorTheStatus) {
    const OutputCase& c = GetParam();
    TempDir reference;
    setUpFolder(reference);
    const ToolRun expected = runTool(c.command.args, {}, reference.path().string());
    ASSERT_NE(expected.output, "");  // the command has a message to lose

    TempDir dir;
    setUpFolder(dir);
    EXPECT_EQ(runWithOutput(c.command.args, dir, c.output), expected.exitCode);
    EXPECT_EQ(snapshot(dir), snapshot(reference));
}

std::vector<OutputCase> outputCases() {
    std::vector<OutputCase> cases;
    const std::pair<const char*, Output> outputs[] = {{"ClosedPipe", Output::ClosedPipe},
                                                      {"FullDevice", Output::FullDevice},
                                                      {"ClosedDescriptor", Output::ClosedDescriptor}};
    for (const Command& command : commands)
        for (const auto& [name, output] : outputs)
            cases.push_back({std::string(command.name) + "To" + name, command, output});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Outputs, BrokenOutput, ::testing::ValuesIn(outputCases()), CaseName());

// The rewrite really happened in the cases above: the folder of a working
// run holds the edited mesh (shader oak.fx), not the old one.
TEST(BrokenOutputReference, TheWarningRunRewritesTheMesh) {
    TempDir dir;
    setUpFolder(dir);
    const std::string before = readText(dir.file("m.staticMesh"));
    const ToolRun run = runTool({"-applyMaterial", "m.staticMesh", "fewer.txt"}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.output, " WARNING! Different number of TEXTURES in new material file!\n");
    EXPECT_NE(readText(dir.file("m.staticMesh")), before);
    EXPECT_NE(readText(dir.file("m.staticMesh")).find("oak.fx"), std::string::npos);
}

}  // namespace
}  // namespace morv::testing
