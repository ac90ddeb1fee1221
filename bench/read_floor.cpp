// The design floor for reading a mesh: what the loader must do anyway. Opens
// the file, finds its length, and reads it whole with one fread into a fresh
// block of exactly that length.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sys/types.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morv_read_floor FILE\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr || fseeko(file, 0, SEEK_END) != 0) return 1;
    const off_t length = ftello(file);
    if (length <= 0 || fseeko(file, 0, SEEK_SET) != 0) return 1;
    const auto bytes = static_cast<std::size_t>(length);
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes]);
    if (std::fread(data.get(), bytes, 1, file) != 1) return 1;
    std::fclose(file);
    // Uses the bytes so that the read cannot be dropped.
    return data[bytes - 1] == 0 && data[0] == 1 ? 3 : 0;
}
