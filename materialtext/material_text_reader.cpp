#include "materialtext/material_text_reader.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "materialtext/line_reader.h"
#include "io/console.h"
#include "io/message_texts.h"

namespace morv {
namespace {

// The "Type:" number: optional sign, then decimal digits, modulo 2^32.
std::int32_t parseType(std::string_view text) {
    text = skipBlanks(text);
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

// Builds the set line by line; current is the material that the last taken
// "Shader:" line appended, or none.
class SetBuilder {
public:
    explicit SetBuilder(MaterialSet& set) : set_(set) {}

    void take(std::string_view line) {
        if (matchKeyword("geom", line) == 0) {
            set_.emplace_back();
            current_ = nullptr;
        } else if (matchKeyword("lod", line) == 0) {
            if (!set_.empty()) set_.back().emplace_back();
            current_ = nullptr;
        } else if (matchKeyword("Shader:", line) == 0) {
            if (!set_.empty() && !set_.back().empty()) {
                current_ = &set_.back().back().emplace_back();
                current_->shader = skipNameBlanks(line.substr(7));
            } else {
                current_ = nullptr;
            }
        } else if (current_ == nullptr) {
            return;
        } else if (matchKeyword("Technique:", line) == 0) {
            current_->technique = skipNameBlanks(line.substr(10));
        } else if (matchKeyword("Type:", line) == 0) {
            current_->type = parseType(line.substr(5));
        } else if (matchKeyword("Texture:", line) == 0) {
            current_->textures.emplace_back(skipNameBlanks(line.substr(8)));
        }
    }

private:
    MaterialSet& set_;
    Material* current_ = nullptr;  // always the last material of the set, when set
};

}  // namespace

void parseMaterialText(const FileBuffer& text, MaterialSet& set) {
    set.clear();
    SetBuilder builder(set);
    LineReader reader{&text, 0};
    std::string_view line;
    while (reader.readLine(line) == 0) builder.take(skipBlanks(line));
}

namespace {

// Builds set from text once it has been read (readResult 0).
int takeText(int readResult, const FileBuffer& text, MaterialSet& set) {
    if (readResult != 0) {
        streamMessage(text::fileOpenFailed);
        return -1;
    }
    parseMaterialText(text, set);
    return 0;
}

}  // namespace

int readMaterialText(const char* path, MaterialSet& set) {
    FileBuffer text;
    return takeText(text.readWholeFile(path), text, set);
}

int readMaterialText(std::FILE* stream, MaterialSet& set) {
    FileBuffer text;
    return takeText(text.readWhole(stream), text, set);
}

}  // namespace morv
