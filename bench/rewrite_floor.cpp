// The design floor for rewriting a mesh in place: the read of the reading
// floor, then one write of the whole buffer to a temporary file in the same
// directory, flush, fsync, close and rename over the original.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morv_rewrite_floor FILE\n");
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

    const std::string temporary = std::string(argv[1]) + ".floor.tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) return 1;
    bool ok = std::fwrite(data.get(), bytes, 1, out) == 1;
    ok = std::fflush(out) == 0 && ok;
    ok = fsync(fileno(out)) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), argv[1]) != 0) {
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
