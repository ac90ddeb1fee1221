// The floor for writing a material text: the text's bytes, already made,
// written to a new file in the pieces the tool's writer uses, and closed.
// Reads TEXT first (from the cache, as the tool's input is), so the floor
// holds the bytes the tool would have made; OUT is made anew.
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: morv_text_floor TEXT OUT\n");
        return 2;
    }
    std::vector<char> text;
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) return 1;
    char chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.insert(text.end(), chunk, chunk + n);
    std::fclose(in);
    std::remove(argv[2]);  // a new file, as the tool's temporary is
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) return 1;
    bool ok = true;
    constexpr std::size_t piece = std::size_t{1} << 16;
    for (std::size_t at = 0; ok && at < text.size(); at += piece) {
        const std::size_t n = text.size() - at < piece ? text.size() - at : piece;
        ok = std::fwrite(text.data() + at, 1, n, out) == n;
    }
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
