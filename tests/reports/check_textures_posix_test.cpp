// -checkTextures where the system stands in its way: standard output that
// does not take the report (a full device, a pipe whose reader is gone), and
// folders under a root that cannot be read (permission bits that bind, as
// for an ordinary user). POSIX only: /dev/full, pipes and permission bits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/fault_tools.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/process.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

MeshDesc meshNaming(const std::vector<std::string>& textures) {
    MeshDesc desc;
    desc.kind = MeshKind::StaticMesh;
    desc.version = 10;
    desc.geoms.resize(1);
    desc.geoms[0].levels.resize(1);
    desc.geoms[0].levels[0].materials.push_back(materialOf(0, "a.fx", "Opaque", textures));
    return desc;
}

void writeFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    writeText(path.string(), "texture");
}

struct OutputCase {
    const char* name;
    const char* format;
    bool problems;  // a report of problems (many lines), or the summary alone (every texture found)
};

class TextureReportIntoFailingOutput : public ::testing::TestWithParam<OutputCase> {
protected:
    void SetUp() override {
        writeFile(dir.path() / "mod" / "textures" / "a.dds");
        std::vector<std::string> textures = {"textures/a.dds"};
        if (GetParam().problems)
            for (int i = 0; i < 2000; ++i) textures.push_back("textures/missing_" + std::to_string(i) + ".dds");
        fs::create_directories(dir.path() / "meshes");
        writeBytes(dir.file("meshes/m.staticMesh"), buildMesh(meshNaming(textures)).bytes);
    }

    std::vector<std::string> args() const {
        return {"-checkTextures", "--format", GetParam().format, "--root", "mod", "meshes"};
    }

    TempDir dir;
};

// The report is whole or the status says it is not: 1 and the detail, also
// when every texture was found (the summary alone is lost).
TEST_P(TextureReportIntoFailingOutput, EndsWithOneAndTheDetail) {
    const ToolRun whole = runTool(args(), {}, dir.path().string());
    ASSERT_EQ(whole.exitCode, GetParam().problems ? 1 : 0) << whole.errors;
    ASSERT_NE(whole.outputBytes, "");

    std::string script = "\"$TOOL\"";
    for (const std::string& arg : args()) {
        script += ' ';
        script += shellQuoted(arg);
    }
    ASSERT_EQ(runShell(script + " >/dev/full 2>errors; echo $? >status", dir.path().string()), 0);
    EXPECT_EQ(readText(dir.file("status")), "1\n");
    EXPECT_EQ(readText(dir.file("errors")),
              "morvMaterials: -checkTextures: standard output did not take the whole report\n");

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // the reader is gone before the tool writes a byte
    const pid_t tool = startTool(args(), dir.path().string(), ends[1]);
    close(ends[1]);
    EXPECT_EQ(waitForExit(tool), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, TextureReportIntoFailingOutput,
    ::testing::Values(OutputCase{"TextAllFound", "text", false}, OutputCase{"TextWithProblems", "text", true},
                      OutputCase{"CsvAllFound", "csv", false}, OutputCase{"CsvWithProblems", "csv", true},
                      OutputCase{"JsonLinesWithProblems", "jsonl", true}, OutputCase{"PageAllFound", "html", false}),
    CaseName());

// Folders under a root that cannot be read are each told, in the order of the
// root's walk, whatever the number of threads that read the roots and the
// meshes; what could be read is used, and the check ends with 1.
TEST(TextureRootAccess, FoldersThatCannotBeReadAreToldInWalkOrder) {
    MORV_SKIP_UNLESS(FaultTool::PermissionsBind);
    TempDir dir;
    writeFile(dir.path() / "mod" / "textures" / "a.dds");
    writeFile(dir.path() / "mod" / "b_locked" / "b.dds");
    writeFile(dir.path() / "mod" / "textures" / "z_locked" / "z.dds");
    writeFile(dir.path() / "mod" / "textures" / "later" / "c.dds");
    fs::create_directories(dir.path() / "meshes");
    writeBytes(dir.file("meshes/m.staticMesh"),
               buildMesh(meshNaming({"textures/a.dds", "b_locked/b.dds", "textures/later/c.dds"})).bytes);
    const fs::path locked[] = {dir.path() / "mod" / "b_locked", dir.path() / "mod" / "textures" / "z_locked"};
    for (const fs::path& folder : locked) fs::permissions(folder, fs::perms::none);
    std::vector<ToolRun> runs;
    for (const char* threads : {"1", "8"})
        runs.push_back(runTool({"-checkTextures", "-j", threads, "--root", "mod", "meshes"},
                               withoutPermissionOverride(), dir.path().string()));
    for (const fs::path& folder : locked) fs::permissions(folder, fs::perms::owner_all);
    for (const ToolRun& run : runs) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors,
                  "morvMaterials: mod/b_locked: cannot be read, skipped: Permission denied\n"
                  "morvMaterials: mod/textures/z_locked: cannot be read, skipped: Permission denied\n");
        EXPECT_EQ(run.output,
                  "[missing] b_locked/b.dds\n"
                  "  references: 1, meshes: 1, first in: meshes/m.staticMesh\n"
                  "Texture summary: meshes read 1, not read 0; references 3; paths 3: found 2, case mismatches 0, "
                  "missing 1, outside the roots 0; empty texture slots 0\n");
    }
}

}  // namespace
}  // namespace morv::testing
