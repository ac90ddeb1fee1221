// Export to a material path that is not a regular file. A device or a pipe
// cannot be renamed over, so the text is written into it as it is, and no
// temporary is made beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "single/get_material.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

CommandResult exportQuietly(const std::string& mesh, const std::string& text) {
    ::testing::internal::CaptureStdout();
    const CommandResult result = getMaterial(mesh.c_str(), text.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    return result;
}

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int d) : fd(d) {}
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

std::vector<std::string> entriesOf(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Reads from fd until want bytes have come (the bound only ends a hang),
// then whatever else is there already.
std::string readWritten(int fd, std::size_t want) {
    std::string got;
    char chunk[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, got.size() < want ? 10000 : 0) <= 0) break;
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

class GetMaterialToSpecialFile : public ::testing::Test {
protected:
    void SetUp() override {
        testing::writeBytes(mesh, testing::buildMesh(testing::crateExample()).bytes);
        ASSERT_EQ(exportQuietly(mesh, dir.file("regular.txt")), CommandResult::Done);
        expectedText = testing::readText(dir.file("regular.txt"));
        ASSERT_FALSE(expectedText.empty());
    }

    TempDir dir;
    const std::string mesh = dir.file("crate.staticMesh");
    std::string expectedText;
};

TEST_F(GetMaterialToSpecialFile, NullDeviceIsWrittenAndNothingIsMadeBesideIt) {
    const std::vector<std::string> devBefore = entriesOf("/dev");
    EXPECT_EQ(exportQuietly(mesh, "/dev/null"), CommandResult::Done);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(entriesOf("/dev"), devBefore);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"crate.staticMesh", "regular.txt"}));
}

// A terminal is a device whose other end shows what was written to it.
TEST_F(GetMaterialToSpecialFile, TerminalDeviceReceivesTheWholeText) {
    Descriptor master(posix_openpt(O_RDWR | O_NOCTTY));
    if (master.fd < 0) GTEST_SKIP() << "no pseudo-terminal here (is /dev/pts mounted?)";
    ASSERT_EQ(grantpt(master.fd), 0);
    ASSERT_EQ(unlockpt(master.fd), 0);
    const std::string device = ptsname(master.fd);
    // Held open so that the terminal keeps its raw settings between opens.
    Descriptor held(open(device.c_str(), O_RDWR | O_NOCTTY));
    ASSERT_GE(held.fd, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(held.fd, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(held.fd, TCSANOW, &raw), 0);
    const std::vector<std::string> ptsBefore = entriesOf(fs::path(device).parent_path());

    EXPECT_EQ(exportQuietly(mesh, device), CommandResult::Done);

    EXPECT_EQ(readWritten(master.fd, expectedText.size()), expectedText);
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(entriesOf(fs::path(device).parent_path()), ptsBefore);
}

// A pipe that a script reads from, given as the material path.
TEST_F(GetMaterialToSpecialFile, NamedPipeReceivesTheWholeText) {
    const std::string pipe = dir.file("pipe.txt");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // A reader is there before the export opens the pipe, so the open does not wait.
    Descriptor reader(open(pipe.c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_GE(reader.fd, 0);

    EXPECT_EQ(exportQuietly(mesh, pipe), CommandResult::Done);

    EXPECT_EQ(readWritten(reader.fd, expectedText.size()), expectedText);
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"crate.staticMesh", "pipe.txt", "regular.txt"}));
}

}  // namespace
}  // namespace morv
