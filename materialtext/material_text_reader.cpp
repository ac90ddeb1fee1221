#include "materialtext/material_text_reader.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "materialtext/line_reader.h"
#include "materialtext/reader_details.h"
#include "messages/console.h"
#include "messages/detail_texts.h"
#include "messages/message_texts.h"
#include "model/ascii.h"

namespace morv {
namespace {

struct TypeNumber {
    std::int32_t value = 0;
    bool hasDigits = false;
};

// The "Type:" number: optional sign, then decimal digits, modulo 2^32.
TypeNumber parseType(std::string_view text) {
    text = skipBlanks(text);
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    TypeNumber number;
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
        number.hasDigits = true;
    }
    if (negative) value = 0u - value;
    number.value = static_cast<std::int32_t>(value);
    return number;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

struct SuspectLine {
    detail::Misspelling kind;
    std::string_view written;
    std::string_view keyword;
};

// A line that no keyword matched but that reads like one of the keywords
// with a colon: "Shader plain.fx", "Texture : a.dds", "Textures: a.dds".
std::optional<SuspectLine> misspeltKeyword(std::string_view line) {
    static constexpr std::string_view colonKeywords[] = {"Shader:", "Technique:", "Type:", "Texture:"};
    std::size_t wordLength = 0;
    while (wordLength < line.size() && isAsciiLetter(line[wordLength])) ++wordLength;
    const std::string_view word = line.substr(0, wordLength);
    std::size_t next = wordLength;
    while (next < line.size() && (line[next] == ' ' || line[next] == '\t')) ++next;
    const bool colon = next < line.size() && line[next] == ':';
    for (const std::string_view keyword : colonKeywords) {
        const std::string_view stem = keyword.substr(0, keyword.size() - 1);
        if (word.size() < stem.size() || !equalsIgnoringAsciiCase(word.substr(0, stem.size()), stem)) continue;
        if (word.size() == stem.size() && colon)
            return SuspectLine{detail::Misspelling::BlankBeforeColon, line.substr(0, next + 1), keyword};
        if (word.size() == stem.size()) return SuspectLine{detail::Misspelling::NoColon, word, keyword};
        if (colon) return SuspectLine{detail::Misspelling::LettersAdded, line.substr(0, next + 1), keyword};
    }
    return std::nullopt;
}

// Builds the views line by line; current is the material that the last
// taken "Shader:" line appended, or none. With an origin it also notes where each
// part begins, and with a name to report as it reports suspect lines.
class SetBuilder {
public:
    SetBuilder(MaterialViews& set, TextOrigin* origin, std::optional<std::string_view> reportAs)
        : set_(set), origin_(origin), reportAs_(reportAs) {}

    void take(std::string_view line, std::size_t lineNumber);

private:
    using Action = void (SetBuilder::*)(std::string_view rest, std::size_t lineNumber);

    // The reader's keywords in the order they are tried, with what each does
    // with the rest of its line (what follows the keyword's own bytes).
    struct Keyword {
        std::string_view text;
        Action action;
    };
    static const Keyword keywords[6];

    void geom(std::string_view, std::size_t lineNumber);
    void lod(std::string_view, std::size_t lineNumber);
    void shader(std::string_view rest, std::size_t lineNumber);
    void technique(std::string_view rest, std::size_t);
    void type(std::string_view rest, std::size_t lineNumber);
    void texture(std::string_view rest, std::size_t);
    void notKeyword(std::string_view line, std::size_t lineNumber);
    void report(const std::string& what) const {
        if (reportAs_) detailMessage(*reportAs_, what);
    }

    MaterialViews& set_;
    TextOrigin* origin_;
    std::optional<std::string_view> reportAs_;
    MaterialView* current_ = nullptr;  // always the last material of the set, when set
    bool keywordSeen_ = false;     // a header counts only before the first keyword line
};

const SetBuilder::Keyword SetBuilder::keywords[6] = {
    {"geom", &SetBuilder::geom},           {"lod", &SetBuilder::lod},   {"Shader:", &SetBuilder::shader},
    {"Technique:", &SetBuilder::technique}, {"Type:", &SetBuilder::type}, {"Texture:", &SetBuilder::texture},
};

void SetBuilder::take(std::string_view line, std::size_t lineNumber) {
    // Most lines are keyword lines as the writer spells them: a keyword whose
    // first letter differs is passed over, and one of the same bytes needs no
    // comparison letter by letter.
    const unsigned char first = line.empty() ? 0 : asciiLower(static_cast<unsigned char>(line[0]));
    for (const Keyword& keyword : keywords) {
        if (asciiLower(static_cast<unsigned char>(keyword.text[0])) != first) continue;
        if (!line.starts_with(keyword.text) && matchKeyword(keyword.text, line) != 0) continue;
        keywordSeen_ = true;
        (this->*keyword.action)(line.substr(keyword.text.size()), lineNumber);
        return;
    }
    notKeyword(line, lineNumber);
}

void SetBuilder::geom(std::string_view, std::size_t lineNumber) {
    set_.addGeom();
    current_ = nullptr;
    if (origin_) {
        origin_->geomLines.push_back(lineNumber);
        origin_->levelLines.emplace_back();
        origin_->materialLines.emplace_back();
    }
}

void SetBuilder::lod(std::string_view, std::size_t lineNumber) {
    current_ = nullptr;
    if (set_.geomCount() == 0) return;
    set_.addLevel();
    if (origin_) {
        origin_->levelLines.back().push_back(lineNumber);
        origin_->materialLines.back().emplace_back();
    }
}

void SetBuilder::shader(std::string_view rest, std::size_t lineNumber) {
    current_ = nullptr;
    if (set_.geomCount() == 0 || set_.levelCount(set_.geomCount() - 1) == 0) return;
    current_ = &set_.addMaterial();
    current_->shader = skipNameBlanks(rest);
    if (origin_) origin_->materialLines.back().back().push_back(lineNumber);
}

void SetBuilder::technique(std::string_view rest, std::size_t) {
    if (current_ != nullptr) current_->technique = skipNameBlanks(rest);
}

void SetBuilder::type(std::string_view rest, std::size_t lineNumber) {
    if (current_ == nullptr) return;
    const TypeNumber number = parseType(rest);
    current_->type = number.value;
    if (!number.hasDigits) report(detail::typeNotANumber(lineNumber, skipBlanks(rest)));
}

void SetBuilder::texture(std::string_view rest, std::size_t) {
    if (current_ != nullptr) set_.addTexture(skipNameBlanks(rest));
}

void SetBuilder::notKeyword(std::string_view line, std::size_t lineNumber) {
    static constexpr std::string_view header = "// FILE:";
    if (origin_ && !keywordSeen_ && origin_->headerLine == 0 && line.substr(0, header.size()) == header) {
        std::string_view path = line.substr(header.size());
        if (!path.empty() && path[0] == ' ') path.remove_prefix(1);  // the writer puts one space before the path
        origin_->headerMeshPath = path;
        origin_->headerLine = lineNumber;
        return;
    }
    if (!reportAs_) return;
    if (const auto suspect = misspeltKeyword(line))
        report(detail::misspeltKeyword(lineNumber, suspect->kind, suspect->written, suspect->keyword));
}

void parse(const FileBuffer& text, MaterialViews& set, TextOrigin* origin,
           std::optional<std::string_view> reportAs) {
    set.clear();
    if (origin) *origin = TextOrigin{};
    SetBuilder builder(set, origin, reportAs);
    LineReader reader{&text, 0};
    std::string_view line;
    while (reader.readLine(line) == 0) builder.take(skipBlanks(line), reader.lineNumber);
}

template <typename List>
std::size_t lineAt(const List& lines, std::size_t index) {
    return index < lines.size() ? lines[index] : 0;
}

// Builds the views from text once it has been read (readResult 0), or
// reports why it could not be.
int takeText(int readResult, const IoFailure& why, const FileBuffer& text, std::string_view reportAs,
             MaterialViews& views, TextOrigin& origin) {
    if (readResult != 0) {
        streamMessage(text::fileOpenFailed);
        detailMessage(reportAs, detail::ioFailure(why));
        return -1;
    }
    parse(text, views, &origin, reportAs);
    return 0;
}

// The MaterialSet forms: the text's views, each name then copied.
int takeSet(int result, MaterialText&& text, MaterialSet& set) {
    if (result == 0) set = setOf(text.views);
    return result;
}

}  // namespace

bool textCarriesName(std::string_view name) {
    if (!name.empty() && isNameBlank(static_cast<unsigned char>(name[0]))) return false;
    return name.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

std::size_t TextOrigin::geomLine(std::size_t geom) const { return lineAt(geomLines, geom); }

std::size_t TextOrigin::levelLine(std::size_t geom, std::size_t level) const {
    return geom < levelLines.size() ? lineAt(levelLines[geom], level) : 0;
}

std::size_t TextOrigin::materialLine(std::size_t geom, std::size_t level, std::size_t material) const {
    if (geom >= materialLines.size() || level >= materialLines[geom].size()) return 0;
    return lineAt(materialLines[geom][level], material);
}

void parseMaterialText(const FileBuffer& text, MaterialViews& views, TextOrigin* origin,
                       std::optional<std::string_view> reportAs) {
    parse(text, views, origin, reportAs);
}

void parseMaterialText(const FileBuffer& text, MaterialSet& set) {
    MaterialViews views;
    parse(text, views, nullptr, std::nullopt);
    set = setOf(views);
}

void parseMaterialText(const FileBuffer& text, MaterialSet& set, TextOrigin& origin) {
    MaterialViews views;
    parse(text, views, &origin, std::nullopt);
    set = setOf(views);
}

void parseMaterialText(const FileBuffer& text, MaterialSet& set, TextOrigin& origin, std::string_view reportAs) {
    MaterialViews views;
    parse(text, views, &origin, reportAs);
    set = setOf(views);
}

int readMaterialText(const char* path, MaterialSet& set) {
    TextOrigin origin;
    return readMaterialText(path, set, origin);
}

int readMaterialText(const char* path, MaterialSet& set, TextOrigin& origin) {
    MaterialText text;
    const int result = readMaterialText(path, text, origin);
    return takeSet(result, std::move(text), set);
}

int readMaterialText(std::FILE* stream, MaterialSet& set) {
    TextOrigin origin;
    return readMaterialText(stream, "-", set, origin);
}

int readMaterialText(std::FILE* stream, std::string_view reportAs, MaterialSet& set, TextOrigin& origin) {
    MaterialText text;
    const int result = readMaterialText(stream, reportAs, text, origin);
    return takeSet(result, std::move(text), set);
}

int readMaterialText(const char* path, MaterialText& text, TextOrigin& origin) {
    IoFailure why;
    const int result = text.bytes.readWholeFile(path, why);
    return takeText(result, why, text.bytes, path, text.views, origin);
}

int readMaterialText(std::FILE* stream, std::string_view reportAs, MaterialText& text, TextOrigin& origin) {
    IoFailure why;
    const int result = text.bytes.readWhole(stream, why);
    return takeText(result, why, text.bytes, reportAs, text.views, origin);
}

}  // namespace morv
