/*
 * Gives tests scratch directories and moves whole files between disk and memory. A directory
 * object owns its path until destruction, while the other functions take plain paths, inside it or
 * not. Files are opened in binary mode, so line ends pass unchanged, and text is written through
 * the byte writer. A file that cannot be opened reads as empty, but one that cannot be opened for
 * writing throws.
 */
#include "tests/support/test_files.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace morv::testing {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("morv-test-" + std::to_string(device()) + std::to_string(attempt));
        // False means the directory already exists, so one made by another run is never adopted;
        // the next attempt draws a new name.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() {
    // Passing an error code keeps these calls from throwing filesystem errors out of the
    // destructor.
    std::error_code ignored;
    // Restore rights a test may have taken away, so everything can go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// In one read where the file tells its size (a byte at a time, as a pipe
// gives them, costs seconds a mesh under the thread sanitizer).
std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size >= 0 && in.seekg(0)) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        // The peek catches a file longer than its reported size: with size 0 but 5 bytes inside,
        // the empty read succeeds, peek finds a byte, and the file is read again below.
        if (in.read(reinterpret_cast<char*>(bytes.data()), size) && in.peek() == std::ifstream::traits_type::eof())
            return bytes;
    }
    std::ifstream again(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string toolPath() { return MORV_TOOL_PATH; }

}  // namespace morv::testing
