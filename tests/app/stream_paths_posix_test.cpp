// Material paths that are streams, through a real shell: the tool's own
// descriptors (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, a
// link to one), process substitution and sockets are written through
// directly, never replaced by rename; a file that the shell opened for
// appending keeps its lines and the text follows them. A stream that does
// not take the whole text fails the export.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/process.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

// A folder with the example mesh and the text its export gives, as a file.
class StreamPath : public ::testing::Test {
protected:
    void SetUp() override {
        writeBytes(dir.file("m.staticMesh"), buildMesh(crateExample()).bytes);
        const ToolRun reference = runTool({"-getMaterial", "m.staticMesh", "reference.txt"}, {}, dir.path().string());
        ASSERT_EQ(reference.exitCode, 255);
        text = readText(dir.file("reference.txt"));
        std::filesystem::remove(dir.file("reference.txt"));
    }

    TempDir dir;
    std::string text;
};

// Each script exports m.staticMesh ($TOOL -getMaterial m.staticMesh PATH)
// with some redirection and leaves what arrived in "out". Every script ends
// with the tool's own status.
struct ShellCase {
    std::string name;
    std::string script;
    int status;          // the tool's exit status
    std::string before;  // out holds before, the text (when delivered) and after
    bool delivered;
    std::string after;
};

// The text arrives: status 255.
ShellCase delivers(std::string name, std::string script, std::string before = "", std::string after = "") {
    return {std::move(name), std::move(script), 255, std::move(before), true, std::move(after)};
}

// The text could not be delivered: status 254, out keeps "kept".
ShellCase fails(std::string name, std::string script) {
    return {std::move(name), "echo kept > out; " + std::move(script), 254, "kept\n", false, ""};
}

class StreamPathThroughShell : public StreamPath, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(StreamPathThroughShell, WritesThroughWithoutRename) {
    const ShellCase& c = GetParam();
    EXPECT_EQ(runShell(c.script, dir.path().string()), c.status);
    EXPECT_EQ(readText(dir.file("out")), c.before + (c.delivered ? text : "") + c.after);
    std::vector<std::string> entries = dir.entries();
    std::erase_if(entries, [](const std::string& name) { return name == "link"; });
    EXPECT_EQ(entries, (std::vector<std::string>{"m.staticMesh", "out"}));  // no temporary, no stray file
}

const std::string exportTo = "\"$TOOL\" -getMaterial m.staticMesh ";
const std::string status = "; s=$?; ";

INSTANTIATE_TEST_SUITE_P(
    Paths, StreamPathThroughShell,
    ::testing::Values(
        delivers("DevStdoutIntoAPipe", exportTo + "/dev/stdout | cat > out; exit ${PIPESTATUS[0]}"),
        delivers("DevStdoutAppendedToALog",
                 "echo first > out; " + exportTo + "/dev/stdout >> out" + status + "echo last >> out; exit $s",
                 "first\n", "last\n"),
        delivers("DevStdoutTruncatedByTheShell", "echo old > out; " + exportTo + "/dev/stdout > out"),
        delivers("DevStderrAppended", "echo first > out; " + exportTo + "/dev/stderr 2>> out", "first\n"),
        delivers("DevFdAppended", "echo first > out; " + exportTo + "/dev/fd/3 3>> out", "first\n"),
        delivers("ProcSelfFdAppended", "echo first > out; " + exportTo + "/proc/self/fd/1 >> out", "first\n"),
        delivers("ProcThreadSelfFdAppended", "echo first > out; " + exportTo + "/proc/thread-self/fd/1 >> out",
                 "first\n"),
        delivers("LinkToDevStdoutAppended", "ln -s /dev/stdout link; echo first > out; " + exportTo + "link >> out",
                 "first\n"),
        delivers("ProcessSubstitution", exportTo + ">(cat > out)" + status + "wait $!; exit $s"),
        // The stream did not take the whole text.
        fails("FullDevice", exportTo + "/dev/full > /dev/null"),
        fails("DescriptorOpenForReading", exportTo + "/dev/fd/3 3< out > /dev/null")),
    CaseName());

// A socket in the file system: the tool connects and sends the text.
TEST_F(StreamPath, ASocketFileIsConnectedTo) {
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir.file("s");
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    std::string received;
    std::jthread reader([&] {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) return;
        char chunk[4096];
        for (ssize_t n; (n = read(connection, chunk, sizeof chunk)) > 0;)
            received.append(chunk, static_cast<std::size_t>(n));
        close(connection);
    });
    const ToolRun run = runTool({"-getMaterial", "m.staticMesh", "s"}, {}, dir.path().string());
    reader.join();
    close(listener);
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(received, text);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"m.staticMesh", "s"}));
}

// A reader that goes away before the end: the text is far larger than a
// pipe holds, so the tool meets the closed pipe (EPIPE, never SIGPIPE).
TEST_F(StreamPath, AReaderThatGoesAwayFailsTheExport) {
    MeshDesc desc;
    desc.geoms = {GeomDesc{{LevelDesc{}}}};
    desc.geoms[0].levels[0].materials.resize(4000, MaterialDesc{0, std::string(250, 's'), "t", {"x.dds"}, {}, {}});
    writeBytes(dir.file("big.staticMesh"), buildMesh(desc).bytes);
    EXPECT_EQ(runShell("\"$TOOL\" -getMaterial big.staticMesh - | head -c 1 > /dev/null; exit ${PIPESTATUS[0]}",
                       dir.path().string()),
              254);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"big.staticMesh", "m.staticMesh"}));
}

// The mesh as the shell's standard output: the text is not appended to it
// (the messages are, since they go to standard output).
TEST(MeshOverwriteThroughADescriptor, TheMeshAsStandardOutputGetsNoText) {
    TempDir dir;
    const std::vector<std::uint8_t> mesh = buildMesh(crateExample()).bytes;
    writeBytes(dir.file("m.staticMesh"), mesh);
    EXPECT_EQ(runShell("\"$TOOL\" -getMaterial m.staticMesh /dev/stdout >> m.staticMesh", dir.path().string()), 254);
    const std::vector<std::uint8_t> after = readBytes(dir.file("m.staticMesh"));
    ASSERT_GE(after.size(), mesh.size());
    EXPECT_TRUE(std::equal(mesh.begin(), mesh.end(), after.begin()));
    EXPECT_EQ(std::string(after.begin() + static_cast<std::ptrdiff_t>(mesh.size()), after.end()),
              "ERROR! Material file is a mesh file, not overwritten: /dev/stdout\n"
              "ERROR! Unable to write material file!\n");
}

// "-" as the export's path with a mesh as the shell's standard output: the
// mesh itself or another one, appended to, keeps its bytes (the messages
// follow them, as they go to standard output); "-" with standard output
// closed fails instead of writing to the null device that stands in for it.
TEST(MeshOverwriteThroughADescriptor, AMeshAsStandardOutputOfDashGetsNoText) {
    TempDir dir;
    const std::vector<std::uint8_t> mesh = buildMesh(crateExample()).bytes;
    MeshDesc otherDesc = crateExample();
    otherDesc.kind = MeshKind::BundledMesh;
    const std::vector<std::uint8_t> other = buildMesh(otherDesc).bytes;
    for (const char* target : {"m.staticMesh", "other.txt"}) {
        SCOPED_TRACE(target);
        writeBytes(dir.file("m.staticMesh"), mesh);
        writeBytes(dir.file("other.txt"), other);
        const std::vector<std::uint8_t> before = readBytes(dir.file(target));
        EXPECT_EQ(runShell(std::string("\"$TOOL\" -getMaterial m.staticMesh - >> ") + target, dir.path().string()),
                  254);
        const std::vector<std::uint8_t> after = readBytes(dir.file(target));
        ASSERT_GE(after.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
        EXPECT_EQ(std::string(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end()),
                  "ERROR! Material file is a mesh file, not overwritten: -\n"
                  "ERROR! Unable to write material file!\n");
    }
}

// "-" and every path that names the tool's own standard output.
TEST(ClosedStandardOutput, DashAsTheExportsPathFails) {
    TempDir dir;
    writeBytes(dir.file("m.staticMesh"), buildMesh(crateExample()).bytes);
    for (const std::string path : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(runShell("\"$TOOL\" -getMaterial m.staticMesh " + path + " >&- 2>errors", dir.path().string()), 254);
        EXPECT_EQ(
            readText(dir.file("errors")),
            "morvMaterials: " + path + ": standard output was closed when the tool started; nothing was written\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"errors", "m.staticMesh"}));
    }
}

}  // namespace
}  // namespace morv::testing
