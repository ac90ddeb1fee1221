#include "materialtext/material_text_writer.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace morv {
namespace {

// Gathers the text in memory and hands it to the stream in large pieces;
// the bytes are those of the equivalent formatted prints.
class TextOut {
public:
    explicit TextOut(std::FILE* stream) : stream_(stream) { text_.reserve(chunk + 4096); }
    ~TextOut() { flush(); }
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    TextOut& operator<<(std::string_view piece) {
        text_.append(piece);
        if (text_.size() >= chunk) flush();
        return *this;
    }

    TextOut& operator<<(long long number) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
    }

private:
    static constexpr std::size_t chunk = 1 << 16;

    void flush() {
        if (!text_.empty()) std::fwrite(text_.data(), 1, text_.size(), stream_);
        text_.clear();
    }

    std::FILE* stream_;
    std::string text_;
};

}  // namespace

void writeMaterialText(std::FILE* stream, const char* meshPath, const MaterialSet& set) {
    TextOut out(stream);
    out << "// FILE: " << meshPath << "\n//\n\n";
    for (std::size_t g = 0; g < set.size(); ++g) {
        out << "geom" << static_cast<long long>(g) << "\n";
        for (std::size_t l = 0; l < set[g].size(); ++l) {
            out << " lod" << static_cast<long long>(l) << "\n\n";
            for (const Material& material : set[g][l]) {
                out << "  Shader: " << material.shader << "\n";
                out << "  Technique: " << material.technique << "\n";
                out << "  Type: " << static_cast<long long>(material.type) << "\n";
                for (const std::string& texture : material.textures) out << "   Texture: " << texture << "\n";
                out << "\n";
            }
        }
    }
}

}  // namespace morv
