// Both commands under a real address-space limit (prlimit --as): a mesh's
// geometry is stepped over without being read, so a mesh with gigabytes of
// it exports and applies in a few MiB; a long line of text costs no copy of
// its own; and wherever memory runs out, the command ends with a message and
// exit status 254, changing nothing, never with an abort.
// prlimit is Linux's, and a sanitizer build reserves far more address space
// than any of these limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mesh/mesh_layout.h"
#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/sanitized.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

#define SKIP_UNLESS_ADDRESS_LIMITS_WORK()                                                                 \
    do {                                                                                                  \
        if (kSanitized) GTEST_SKIP() << "a sanitizer build reserves more address space than the limits";  \
        if (std::system("prlimit --as=16777216 true >/dev/null 2>&1") != 0)                               \
            GTEST_SKIP() << "prlimit cannot set an address-space limit here (Debian package util-linux)"; \
    } while (false)

std::vector<std::string> addressLimit(std::uint64_t bytes) { return {"prlimit", "--as=" + std::to_string(bytes)}; }

MaterialDesc material(int m, const std::string& edit) {
    return materialOf(m % 5, "shaders/limit_" + std::to_string(m) + edit + ".fx", "Technique" + edit,
                      {"textures/a" + std::to_string(m) + edit + ".dds", "textures/b" + std::to_string(m) + ".dds"},
                      static_cast<std::uint32_t>(m) + 1);
}

MeshDesc meshOf(int materials, const std::string& edit) {
    MeshDesc desc;
    desc.kind = MeshKind::StaticMesh;
    desc.version = 11;
    desc.vertexStride = 4096;
    desc.vertexCount = 0;  // a sparse file puts the vertex data in
    LevelDesc level;
    level.lodEntryCount = 1;
    for (int m = 0; m < materials; ++m) level.materials.push_back(material(m, edit));
    desc.geoms = {GeomDesc{{level}}};
    desc.trailingBytes = "trailing";
    return desc;
}

// Where the vertex data of a desc from meshOf starts: after the header, its
// lodCounts, the attributes, the primitive type, the stride and the count.
std::size_t vertexDataOffset(const MeshDesc& desc) {
    return 25 + layout::wordSize * desc.geoms.size() + layout::wordSize +
           layout::vertexAttributeSize * desc.attributeCount + 3 * layout::wordSize;
}

// Writes built with a hole of vertexBytes as its vertex data (the file
// system stores nothing for it), and the vertex count to match.
void writeSparse(const std::string& path, const MeshDesc& desc, const std::vector<std::uint8_t>& built,
                 std::uint64_t vertexBytes) {
    const std::size_t at = vertexDataOffset(desc);
    std::vector<std::uint8_t> head(built.begin(), built.begin() + static_cast<std::ptrdiff_t>(at));
    layout::encodeWord(static_cast<std::uint32_t>(vertexBytes / desc.vertexStride), head.data() + at - 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    out.seekp(static_cast<std::streamoff>(at + vertexBytes));
    out.write(reinterpret_cast<const char*>(built.data() + at), static_cast<std::streamsize>(built.size() - at));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Export reads the header, the records and the material section only: 4 GiB
// of geometry export under a 16 MiB limit, to the text of the mesh without it.
TEST(AddressLimit, ExportStepsOverGigabytesOfGeometry) {
    SKIP_UNLESS_ADDRESS_LIMITS_WORK();
    const MeshDesc desc = meshOf(20, "");
    const std::vector<std::uint8_t> built = buildMesh(desc).bytes;
    TempDir dense;
    TempDir sparse;
    writeBytes(dense.file("m.staticMesh"), built);
    writeSparse(sparse.file("m.staticMesh"), desc, built, 4096 * MiB);
    ASSERT_EQ(runTool({"-getMaterial", "m.staticMesh", "m.txt"}, {}, dense.path().string()).exitCode, 255);
    const ToolRun run =
        runTool({"-getMaterial", "m.staticMesh", "m.txt"}, addressLimit(16 * MiB), sparse.path().string());
    EXPECT_EQ(run.exitCode, 255) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(readText(sparse.file("m.txt")) == readText(dense.file("m.txt")));
}

// Apply copies what it does not change from file to file: 64 MiB of
// geometry apply under a 16 MiB limit, and come through byte for byte.
TEST(AddressLimit, ApplyCopiesGeometryWithoutHoldingIt) {
    SKIP_UNLESS_ADDRESS_LIMITS_WORK();
    const MeshDesc desc = meshOf(20, "");
    const MeshDesc editedDesc = meshOf(20, "_edited");
    const std::vector<std::uint8_t> built = buildMesh(desc).bytes;
    const std::vector<std::uint8_t> edited = buildMesh(editedDesc).bytes;
    const std::uint64_t vertexBytes = 64 * MiB;
    TempDir dir;
    writeBytes(dir.file("edited.staticMesh"), edited);
    ASSERT_EQ(runTool({"-getMaterial", "edited.staticMesh", "edited.txt"}, {}, dir.path().string()).exitCode, 255);
    writeSparse(dir.file("m.staticMesh"), desc, built, vertexBytes);
    writeSparse(dir.file("expected.staticMesh"), editedDesc, edited, vertexBytes);

    const ToolRun run =
        runTool({"-applyMaterial", "m.staticMesh", "edited.txt"}, addressLimit(16 * MiB), dir.path().string());
    EXPECT_EQ(run.exitCode, 255) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(readBytes(dir.file("m.staticMesh")) == readBytes(dir.file("expected.staticMesh")));
}

// Export writes each name as it is read and holds none: 30,000 materials
// (4 MB of names) export under a 4 MiB limit, to the text of an export
// without a limit.
TEST(AddressLimit, ExportHoldsNoNames) {
    SKIP_UNLESS_ADDRESS_LIMITS_WORK();
    TempDir dir;
    writeBytes(dir.file("m.staticMesh"), buildMesh(meshOf(30000, "")).bytes);
    ASSERT_EQ(runTool({"-getMaterial", "m.staticMesh", "free.txt"}, {}, dir.path().string()).exitCode, 255);
    const ToolRun run = runTool({"-getMaterial", "m.staticMesh", "m.txt"}, addressLimit(4 * MiB), dir.path().string());
    EXPECT_EQ(run.exitCode, 255) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(readText(dir.file("m.txt")) == readText(dir.file("free.txt")));
}

// A 64 MiB line (a comment here) is looked at where it lies in the text: the
// apply needs little more than the text's own size.
TEST(AddressLimit, ALongLineCostsNoCopyOfItsOwn) {
    SKIP_UNLESS_ADDRESS_LIMITS_WORK();
    TempDir dir;
    writeBytes(dir.file("m.staticMesh"), buildMesh(meshOf(3, "")).bytes);
    writeBytes(dir.file("edited.staticMesh"), buildMesh(meshOf(3, "_edited")).bytes);
    ASSERT_EQ(runTool({"-getMaterial", "edited.staticMesh", "edited.txt"}, {}, dir.path().string()).exitCode, 255);
    writeText(dir.file("long.txt"), "// " + std::string(64 * MiB, 'x') + "\n" + readText(dir.file("edited.txt")));

    const ToolRun run =
        runTool({"-applyMaterial", "m.staticMesh", "long.txt"}, addressLimit(96 * MiB), dir.path().string());
    EXPECT_EQ(run.exitCode, 255) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(readBytes(dir.file("m.staticMesh")) == readBytes(dir.file("edited.staticMesh")));
}

// The text is merged as it streams, in step with the mesh's section, and
// is never held whole: a million materials (about 60 MB of text) apply
// under a 64 MiB limit, to the bytes of the edited mesh. The same text
// from a pipe, which is read whole, does not fit under that limit.
TEST(AddressLimit, ApplyOfAMillionMaterialsKeepsItsMemoryFlat) {
    SKIP_UNLESS_ADDRESS_LIMITS_WORK();
    const auto lean = [](const std::string& edit) {
        MeshDesc desc = meshOf(0, "");
        LevelDesc& level = desc.geoms[0].levels[0];
        level.materials.resize(1000000);
        for (std::size_t m = 0; m < level.materials.size(); ++m) {
            level.materials[m].type = static_cast<std::int32_t>(m % 5);
            std::string shader = std::to_string(m);
            shader.append(edit);
            level.materials[m].shader = std::move(shader);
            level.materials[m].textures = {edit};
        }
        return desc;
    };
    TempDir dir;
    writeBytes(dir.file("edited.staticMesh"), buildMesh(lean("_edited")).bytes);
    ASSERT_EQ(runTool({"-getMaterial", "edited.staticMesh", "edited.txt"}, {}, dir.path().string()).exitCode, 255);
    const std::vector<std::uint8_t> original = buildMesh(lean("")).bytes;
    writeBytes(dir.file("m.staticMesh"), original);

    const ToolRun run =
        runTool({"-applyMaterial", "m.staticMesh", "edited.txt"}, addressLimit(64 * MiB), dir.path().string());
    EXPECT_EQ(run.exitCode, 255) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(readBytes(dir.file("m.staticMesh")) == readBytes(dir.file("edited.staticMesh")));

    writeBytes(dir.file("m.staticMesh"), original);
    const ToolRun piped =
        runTool({"-applyMaterial", "m.staticMesh", "-"},
                {"bash", "-c", "prlimit --as=" + std::to_string(64 * MiB) + " \"$0\" \"$@\" < edited.txt"},
                dir.path().string());
    EXPECT_EQ(piped.exitCode, 254) << piped.output;
    EXPECT_TRUE(readBytes(dir.file("m.staticMesh")) == original);
}

// A line of 1 GiB: its text ends at its first NUL, after which only its end
// is looked for, so it costs neither memory nor a copy. Here a texture's
// line runs on for 1 GiB of NUL bytes (a hole in a sparse file); the apply
// completes under a 16 MiB limit and gives the name before the NULs.
TEST(AddressLimit, AGibibyteLineIsReadThroughTheWindow) {
    SKIP_UNLESS_ADDRESS_LIMITS_WORK();
    TempDir dir;
    writeBytes(dir.file("m.staticMesh"), buildMesh(meshOf(3, "")).bytes);
    writeBytes(dir.file("edited.staticMesh"), buildMesh(meshOf(3, "_edited")).bytes);
    ASSERT_EQ(runTool({"-getMaterial", "edited.staticMesh", "edited.txt"}, {}, dir.path().string()).exitCode, 255);
    const std::string text = readText(dir.file("edited.txt"));
    const std::string name = "textures/a1_edited.dds";
    const std::size_t cut = text.find(name) + name.size();
    ASSERT_NE(text.find(name), std::string::npos);
    {
        std::ofstream out(dir.file("long.txt"), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(cut));
        out.seekp(static_cast<std::streamoff>(cut + 1024 * MiB));
        out.write(text.data() + cut, static_cast<std::streamsize>(text.size() - cut));
        ASSERT_TRUE(out.good());
    }

    const ToolRun run =
        runTool({"-applyMaterial", "m.staticMesh", "long.txt"}, addressLimit(16 * MiB), dir.path().string());
    EXPECT_EQ(run.exitCode, 255) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(readBytes(dir.file("m.staticMesh")) == readBytes(dir.file("edited.staticMesh")));
}

// ---------------------------------------------------------------------------
// Running out: at every limit from too little to enough, a command either
// completes or ends with the out-of-memory message, status 254, its target
// untouched and no temporary left.

enum class Command { Apply, Export };

struct OutOfMemoryCase {
    const char* name;
    Command command;
    MeshDesc (*mesh)(const std::string& edit);
};

// About 4 MB of mesh and text, 30,000 materials: the apply holds both sets.
MeshDesc manyMaterials(const std::string& edit) { return meshOf(30000, edit); }

// A million geometry nodes without levels: the export holds their counts.
MeshDesc manyNodes(const std::string&) {
    MeshDesc desc = meshOf(0, "");
    desc.geoms.assign(1000000, GeomDesc{});
    return desc;
}

class OutOfMemory : public ::testing::TestWithParam<OutOfMemoryCase> {};

TEST_P(OutOfMemory, EndsWithAMessageAndChangesNothing) {
    SKIP_UNLESS_ADDRESS_LIMITS_WORK();
    const bool apply = GetParam().command == Command::Apply;
    const std::vector<std::uint8_t> original = buildMesh(GetParam().mesh("")).bytes;
    const std::vector<std::uint8_t> edited = buildMesh(GetParam().mesh("_edited")).bytes;
    TempDir dir;
    writeBytes(dir.file("edited.staticMesh"), edited);
    ASSERT_EQ(runTool({"-getMaterial", "edited.staticMesh", "edited.txt"}, {}, dir.path().string()).exitCode, 255);
    std::filesystem::remove(dir.file("edited.staticMesh"));
    const std::string oldText = "an older export\n";
    const auto reset = [&] {
        writeBytes(dir.file("m.staticMesh"), original);
        writeText(dir.file("m.txt"), oldText);
    };
    const std::vector<std::string> args = apply
                                              ? std::vector<std::string>{"-applyMaterial", "m.staticMesh", "edited.txt"}
                                              : std::vector<std::string>{"-getMaterial", "m.staticMesh", "m.txt"};
    const std::vector<std::string> files{"edited.txt", "m.staticMesh", "m.txt"};

    reset();
    ASSERT_EQ(runTool(args, {}, dir.path().string()).exitCode, 255) << "the command completes without a limit";
    const std::string newText = readText(dir.file("m.txt"));

    std::size_t ranOut = 0;
    std::size_t completed = 0;
    for (const std::uint64_t mib : {3u, 4u, 6u, 8u, 10u, 12u, 16u, 20u, 24u, 32u, 48u, 64u, 96u}) {
        const std::uint64_t limit = mib * MiB;
        SCOPED_TRACE("limit " + std::to_string(mib) + " MiB");
        // The static tool's own image takes most of the smallest limits: one
        // in which the C library cannot even start it (its start-up dies on a
        // failed allocation before main) says nothing of the tool. The probe
        // has the same command line but for a mesh of a name just as long
        // that does not exist, so its start is the same and it reads nothing.
        std::vector<std::string> probe = args;
        probe[1] = std::string(probe[1].size(), 'x');
        if (runTool(probe, addressLimit(limit), dir.path().string()).exitCode != 254) continue;
        reset();
        const ToolRun run = runTool(args, addressLimit(limit), dir.path().string());
        EXPECT_EQ(dir.entries(), files) << "no temporary is left";
        RecordProperty("limit" + std::to_string(mib), std::to_string(run.exitCode) + ": " + run.output);
        if (run.exitCode == 255) {
            ++completed;
            EXPECT_EQ(run.output, "");
            if (apply) {
                EXPECT_TRUE(readBytes(dir.file("m.staticMesh")) == edited);
            } else {
                EXPECT_TRUE(readText(dir.file("m.txt")) == newText);
            }
        } else {
            ++ranOut;
            EXPECT_EQ(run.exitCode, 254) << "never an abort or a signal";
            const std::string failure =
                apply ? "ERROR! Unable to update mesh file!\n" : "ERROR! Unable to write material file!\n";
            const std::string early = apply ? "ERROR! unable to readMaterialText\n" : "ERROR! Unable to import mesh!\n";
            EXPECT_TRUE(run.output == "ERROR! Out of memory!\n" + failure ||
                        run.output == "ERROR! Out of memory!\n" + early)
                << run.output;
            const std::string detail = ": memory ran out; nothing was changed\n";
            EXPECT_TRUE(run.errors.size() > detail.size() && run.errors.rfind("morvMaterials: ", 0) == 0 &&
                        run.errors.compare(run.errors.size() - detail.size(), detail.size(), detail) == 0)
                << run.errors;
            EXPECT_TRUE(readBytes(dir.file("m.staticMesh")) == original);
            EXPECT_EQ(readText(dir.file("m.txt")), oldText);
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(ranOut, 0u) << "the smallest limit must be too small";
    EXPECT_GT(completed, 0u) << "the largest limit must be enough";
}

INSTANTIATE_TEST_SUITE_P(Limits, OutOfMemory,
                         ::testing::Values(OutOfMemoryCase{"Apply", Command::Apply, manyMaterials},
                                           OutOfMemoryCase{"Export", Command::Export, manyNodes}),
                         CaseName());

}  // namespace
}  // namespace morv::testing
