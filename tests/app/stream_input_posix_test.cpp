// Inputs that cannot seek, through a real shell: a material text piped to
// "-" or /dev/stdin or given by process substitution, and a mesh that is a
// FIFO. They are read to their end, the block growing as the bytes come.
// Shell pipes and FIFOs are POSIX.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

// Enough materials that the text (about 300 KB) needs several growths of a
// block that starts at 64 KiB, and passes a pipe's 64 KiB buffer.
MeshDesc manyMaterials(const std::string& edit) {
    MeshDesc desc;
    desc.kind = MeshKind::BundledMesh;
    desc.version = 10;
    LevelDesc level;
    for (int m = 0; m < 2500; ++m) {
        MaterialDesc material;
        material.type = m % 7;
        material.shader = "shaders/material_" + std::to_string(m) + edit + ".fx";
        material.technique = "Technique" + edit;
        material.textures = {"textures/t" + std::to_string(m) + edit + ".dds"};
        material.trailerWords = {1, 2, 3, 4, 5, static_cast<std::uint32_t>(m)};
        level.materials.push_back(material);
    }
    desc.geoms = {GeomDesc{{level}}};
    return desc;
}

class StreamInput : public ::testing::Test {
protected:
    void SetUp() override {
        writeBytes(dir.file("m.bundledMesh"), original);
        // The user's edit: the export of the edited mesh.
        writeBytes(dir.file("edited.bundledMesh"), edited);
        ASSERT_EQ(runTool({"-getMaterial", "edited.bundledMesh", "edited.txt"}, {}, dir.path().string()).exitCode, 255);
        ASSERT_GT(std::filesystem::file_size(dir.file("edited.txt")), 4u * 65536u);
        std::filesystem::remove(dir.file("edited.bundledMesh"));
    }

    // Runs script in bash in the directory, with the tool's path as $0.
    ToolRun shell(const std::string& script) const { return runTool({}, {"bash", "-c", script}, dir.path().string()); }

    TempDir dir;
    const std::vector<std::uint8_t> original = buildMesh(manyMaterials("")).bytes;
    const std::vector<std::uint8_t> edited = buildMesh(manyMaterials("_edited")).bytes;
};

struct PipedCase {
    const char* name;
    const char* script;
};

class PipedText : public StreamInput, public ::testing::WithParamInterface<PipedCase> {};

TEST_P(PipedText, IsReadToItsEndAndApplied) {
    const ToolRun run = shell(GetParam().script);
    EXPECT_EQ(run.exitCode, 255) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(readBytes(dir.file("m.bundledMesh")) == edited) << "the mesh holds the edit";
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"-", "edited.txt", "m.bundledMesh"}));
}

// Every case has a file named "-" beside it, which only "./-" reaches.
INSTANTIATE_TEST_SUITE_P(
    Streams, PipedText,
    ::testing::Values(
        PipedCase{"PipeToDash", ": > ./-; cat edited.txt | \"$0\" -applyMaterial m.bundledMesh -"},
        PipedCase{"PipeToDevStdin", ": > ./-; cat edited.txt | \"$0\" -applyMaterial m.bundledMesh /dev/stdin"},
        PipedCase{"ProcessSubstitution", ": > ./-; \"$0\" -applyMaterial m.bundledMesh <(cat edited.txt)"},
        PipedCase{"RedirectToDash", ": > ./-; \"$0\" -applyMaterial m.bundledMesh - < edited.txt"},
        PipedCase{"FileNamedDash", "cp edited.txt ./-; \"$0\" -applyMaterial m.bundledMesh ./- < /dev/null"}),
    CaseName());

// An empty stream is unreadable, as an empty file is; "-" reads standard
// input and not the empty file of that name.
TEST_F(StreamInput, AnEmptyPipeIsUnreadableAndTheMeshIsNotTouched) {
    for (const std::string script : {"true | \"$0\" -applyMaterial m.bundledMesh -",
                                     "cp edited.txt ./-; true | \"$0\" -applyMaterial m.bundledMesh -"}) {
        SCOPED_TRACE(script);
        const ToolRun run = shell(script);
        EXPECT_EQ(run.exitCode, 254);
        EXPECT_EQ(run.output, "ERROR! FILE OPEN FAILED!\nERROR! unable to readMaterialText\n");
        EXPECT_TRUE(readBytes(dir.file("m.bundledMesh")) == original);
    }
}

// A mesh that is a FIFO is read whole and exports the same text as the file.
TEST_F(StreamInput, AMeshFromAFifoExportsAsTheFileDoes) {
    const ToolRun fromFile = shell("\"$0\" -getMaterial m.bundledMesh file.txt");
    ASSERT_EQ(fromFile.exitCode, 255) << fromFile.output;
    const ToolRun fromFifo = shell(
        "mkfifo fifo.bundledMesh && { cat m.bundledMesh > fifo.bundledMesh & } && "
        "\"$0\" -getMaterial fifo.bundledMesh fifo.txt; status=$?; wait; exit $status");
    EXPECT_EQ(fromFifo.exitCode, 255) << fromFifo.output;
    EXPECT_EQ(fromFifo.output, "");
    std::string fileText = readText(dir.file("file.txt"));
    std::string fifoText = readText(dir.file("fifo.txt"));
    // The header names the mesh path as typed; the rest is the same.
    ASSERT_EQ(fileText.rfind("// FILE: m.bundledMesh\n", 0), 0u);
    ASSERT_EQ(fifoText.rfind("// FILE: fifo.bundledMesh\n", 0), 0u);
    EXPECT_TRUE(fifoText.substr(fifoText.find('\n')) == fileText.substr(fileText.find('\n')));
}

}  // namespace
}  // namespace morv::testing
