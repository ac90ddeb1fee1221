#include "materialtext/material_text_reader.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "materialtext/keywords.h"
#include "materialtext/line_reader.h"
#include "materialtext/reader_details.h"
#include "materialtext/text_rules.h"
#include "messages/console.h"
#include "messages/detail_texts.h"
#include "messages/message_texts.h"
#include "model/ascii.h"
#include "platform/platform.h"

namespace morv {
namespace {

struct TypeNumber {
    std::int32_t value = 0;
    bool hasDigits = false;
    bool whole = true;    // nothing but blanks after the digits
    bool inRange = true;  // within a signed 32-bit type
};

// The "Type:" number: optional sign, then decimal digits, modulo 2^32.
TypeNumber parseType(std::string_view text) {
    text = skipBlanks(text);
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    TypeNumber number;
    std::uint32_t value = 0;
    std::uint64_t magnitude = 0;  // held back from growing past what no type reaches
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint32_t>(text[i] - '0');
        value = value * 10u + digit;
        if (magnitude <= limit) magnitude = magnitude * 10u + digit;
        number.hasDigits = true;
    }
    number.inRange = magnitude <= limit;
    number.whole = skipNameBlanks(text.substr(i)).empty();
    if (negative) value = 0u - value;
    number.value = static_cast<std::int32_t>(value);
    return number;
}

// The line's first word: up to its first blank of 0x01-0x20.
std::string_view firstWord(std::string_view line) {
    std::size_t length = 0;
    while (length < line.size() && !isNameBlank(static_cast<unsigned char>(line[length]))) ++length;
    return line.substr(0, length);
}

// What may follow "geom" and "lod": their number (which is not read), or nothing.
bool isNodeNumber(std::string_view rest) {
    rest = skipNameBlanks(rest);
    std::size_t i = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
    return skipNameBlanks(rest.substr(i)).empty();
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// written is a view into the suspect line, so a SuspectLine has to be used before that line's
// bytes go away.
struct SuspectLine {
    detail::Misspelling kind;
    std::string_view written;
    std::string_view keyword;
};

// A line that no keyword matched but that reads like one of the keywords
// with a colon: "Shader plain.fx", "Texture : a.dds", "Textures: a.dds".
std::optional<SuspectLine> misspeltKeyword(std::string_view line) {
    std::size_t wordLength = 0;
    while (wordLength < line.size() && isAsciiLetter(line[wordLength])) ++wordLength;
    const std::string_view word = line.substr(0, wordLength);
    // Steps over blanks after the word to look for a colon, without moving wordLength: for
    // "Texture : a.dds" the word has 7 letters, next is 8, and the written part reported is
    // "Texture :".
    std::size_t next = wordLength;
    while (next < line.size() && (line[next] == ' ' || line[next] == '\t')) ++next;
    const bool colon = next < line.size() && line[next] == ':';
    for (const std::string_view keyword : keyword::withValue) {
        // The keyword without its last byte, the colon, so that the word can be compared by its
        // letters alone.
        const std::string_view stem = keyword.substr(0, keyword.size() - 1);
        if (word.size() < stem.size() || !equalsIgnoringAsciiCase(word.substr(0, stem.size()), stem)) continue;
        if (word.size() == stem.size() && colon)
            return SuspectLine{detail::Misspelling::BlankBeforeColon, line.substr(0, next + 1), keyword};
        if (word.size() == stem.size()) return SuspectLine{detail::Misspelling::NoColon, word, keyword};
        // Here the word is longer than the stem. Only a colon makes it suspect: "Textures: a.dds"
        // is reported, while "Textures a.dds" is taken for ordinary text.
        if (colon) return SuspectLine{detail::Misspelling::LettersAdded, line.substr(0, next + 1), keyword};
    }
    return std::nullopt;
}

// Builds a set line by line into a target; current is whether the last
// taken "Shader:" line began the target's last material. With an origin it
// notes the header and counts the suspect lines (those passed over or read
// as best it can), and with a name to report as it tells each of them.
//
// A target has: hasGeom(), lastGeomHasLevel(), addGeom(line), addLevel(line),
// addMaterial(shader, line), setTechnique(name), setType(value),
// addTexture(name) (the last three for its last material).
template <typename Target>
class SetBuilder {
public:
    SetBuilder(Target& target, TextOrigin* origin, std::optional<std::string_view> reportAs,
               TextRules rules = TextRules::Lenient)
        : target_(target), origin_(origin), reportAs_(reportAs), rules_(rules) {}

    void take(std::string_view line, std::size_t lineNumber);
    // After the last line: the last material is complete.
    void finish() { endMaterial(); }

private:
    using Action = void (SetBuilder::*)(std::string_view rest, std::size_t lineNumber);

    void geom(std::string_view rest, std::size_t lineNumber) {
        endMaterial();
        nodeNumber(rest, lineNumber, keyword::geom);
        target_.addGeom(lineNumber);
    }
    void lod(std::string_view rest, std::size_t lineNumber) {
        endMaterial();
        nodeNumber(rest, lineNumber, keyword::lod);
        if (target_.hasGeom()) target_.addLevel(lineNumber);
        else suspect([&] { return detail::misplacedKeyword(lineNumber, misplacedLevel, keyword::lod, rules_); });
    }
    void shader(std::string_view rest, std::size_t lineNumber) {
        endMaterial();
        current_ = target_.lastGeomHasLevel();
        if (!current_) {
            suspect([&] { return detail::misplacedKeyword(lineNumber, misplacedMaterial, keyword::shader, rules_); });
            return;
        }
        target_.addMaterial(skipNameBlanks(rest), lineNumber);
        materialLine_ = lineNumber;
        suspectsBefore_ = suspects_;
        techniqueSeen_ = typeSeen_ = false;
    }
    void technique(std::string_view rest, std::size_t lineNumber) {
        if (!value(lineNumber, keyword::technique, techniqueSeen_)) return;
        target_.setTechnique(skipNameBlanks(rest));
    }
    void type(std::string_view rest, std::size_t lineNumber) {
        if (!value(lineNumber, keyword::type, typeSeen_)) return;
        const TypeNumber number = parseType(rest);
        target_.setType(number.value);
        if (!number.hasDigits) suspect([&] { return detail::typeNotANumber(lineNumber, skipBlanks(rest), rules_); });
        else if (!number.inRange)
            suspect([&] { return detail::typeOutOfRange(lineNumber, skipBlanks(rest), number.value, rules_); });
        else if (!number.whole)
            suspect([&] { return detail::typeNotWhole(lineNumber, skipBlanks(rest), number.value, rules_); });
    }
    void texture(std::string_view, std::size_t lineNumber);
    void notKeyword(std::string_view line, std::size_t lineNumber);

    // A "Technique:" or "Type:" line: true when it is taken (there is a
    // current material), telling it when the material had one already.
    bool value(std::size_t lineNumber, std::string_view keyword, bool& seen) {
        if (!current_) {
            suspect([&] { return detail::misplacedKeyword(lineNumber, misplacedValue, keyword, rules_); });
            return false;
        }
        if (seen) suspect([&] { return detail::repeatedValue(lineNumber, keyword, materialLine_, rules_); });
        seen = true;
        return true;
    }
    void nodeNumber(std::string_view rest, std::size_t lineNumber, std::string_view keyword) {
        if (isNodeNumber(rest)) return;
        suspect([&] { return detail::nodeLineWithText(lineNumber, firstWord(line_), keyword, rules_); });
    }
    // The material taken last is complete: it lacks no line the writer writes.
    // A material with a suspect line of its own has been told about already
    // (a misspelt "Type" line is the reason it has none).
    void endMaterial() {
        if (!current_) return;
        current_ = false;
        if (suspects_ != suspectsBefore_) return;
        if (!techniqueSeen_) suspect([&] { return detail::missingValue(materialLine_, keyword::technique, rules_); });
        if (!typeSeen_) suspect([&] { return detail::missingValue(materialLine_, keyword::type, rules_); });
    }
    // Counts a suspect line and tells it, making its text only when it is told.
    template <typename Text>
    void suspect(Text text) {
        ++suspects_;
        if (origin_) ++origin_->suspectLines;
        if (reportAs_) detailMessage(*reportAs_, text());
    }

    static constexpr detail::Misplaced misplacedLevel = detail::Misplaced::LevelWithoutGeom;
    static constexpr detail::Misplaced misplacedMaterial = detail::Misplaced::MaterialWithoutLevel;
    static constexpr detail::Misplaced misplacedValue = detail::Misplaced::ValueWithoutMaterial;

    // The reader's keywords in the order they are tried, with what each does
    // with the rest of its line (what follows the keyword's own bytes).
    struct Keyword {
        std::string_view text;
        Action action;
    };
    static constexpr Keyword keywords[6] = {
        {keyword::geom, &SetBuilder::geom},     {keyword::lod, &SetBuilder::lod},
        {keyword::shader, &SetBuilder::shader}, {keyword::technique, &SetBuilder::technique},
        {keyword::type, &SetBuilder::type},     {keyword::texture, &SetBuilder::texture},
    };

    Target& target_;
    TextOrigin* origin_;
    std::optional<std::string_view> reportAs_;
    TextRules rules_;
    std::string_view line_;         // being taken, for a "geom" or "lod" line's detail
    bool current_ = false;          // the target's last material takes the lines that follow
    bool keywordSeen_ = false;      // a header counts only before the first keyword line
    std::size_t materialLine_ = 0;  // the current material's "Shader:" line
    bool techniqueSeen_ = false;    // of the current material
    bool typeSeen_ = false;
    std::size_t suspects_ = 0;        // told so far
    std::size_t suspectsBefore_ = 0;  // told before the current material
};

template <typename Target>
void SetBuilder<Target>::take(std::string_view line, std::size_t lineNumber) {
    // Most lines are keyword lines as the writer spells them: a keyword whose
    // first letter differs is passed over, and one of the same bytes needs no
    // comparison letter by letter.
    const unsigned char first = line.empty() ? 0 : asciiLower(static_cast<unsigned char>(line[0]));
    for (const Keyword& keyword : keywords) {
        if (asciiLower(static_cast<unsigned char>(keyword.text[0])) != first) continue;
        // Three keywords begin with t; their third letters tell them apart.
        const auto third = [](std::string_view text) { return asciiLower(static_cast<unsigned char>(text[2])); };
        if (line.size() > 2 && third(line) != third(keyword.text)) continue;
        if (!line.starts_with(keyword.text) && !startsWithKeyword(line, keyword.text)) continue;
        keywordSeen_ = true;
        line_ = line;
        (this->*keyword.action)(line.substr(keyword.text.size()), lineNumber);
        return;
    }
    notKeyword(line, lineNumber);
}

template <typename Target>
void SetBuilder<Target>::texture(std::string_view rest, std::size_t lineNumber) {
    if (current_) target_.addTexture(skipNameBlanks(rest));
    else suspect([&] { return detail::misplacedKeyword(lineNumber, misplacedValue, keyword::texture, rules_); });
}

template <typename Target>
void SetBuilder<Target>::notKeyword(std::string_view line, std::size_t lineNumber) {
    using keyword::header;
    if (origin_ && !keywordSeen_ && origin_->headerLine == 0 && line.substr(0, header.size()) == header) {
        std::string_view path = line.substr(header.size());
        if (!path.empty() && path[0] == ' ') path.remove_prefix(1);  // the writer puts one space before the path
        origin_->headerMeshPath = path;
        origin_->headerLine = lineNumber;
        return;
    }
    // Empty lines and lines of blanks, and comments in the header's form.
    if (line.empty() || line.starts_with(keyword::comment)) return;
    if (const auto suspectLine = misspeltKeyword(line)) {
        suspect([&] {
            return detail::misspeltKeyword(lineNumber, suspectLine->kind, suspectLine->written, suspectLine->keyword,
                                           rules_);
        });
        return;
    }
    suspect([&] { return detail::notAKeyword(lineNumber, firstWord(line), rules_); });
}

// The views of a text read whole, noting where each part begins in origin.
class ViewsTarget {
public:
    ViewsTarget(MaterialViews& set, TextOrigin* origin) : set_(set), origin_(origin) {}

    bool hasGeom() const { return set_.geomCount() != 0; }
    bool lastGeomHasLevel() const { return hasGeom() && set_.levelCount(set_.geomCount() - 1) != 0; }
    // levelLines and materialLines gain an entry for each geom, even one without levels, so that a
    // geom's index is the same in all three lists and addLevel can use back().
    void addGeom(std::size_t lineNumber) {
        set_.addGeom();
        if (origin_) {
            origin_->geomLines.push_back(lineNumber);
            origin_->levelLines.emplace_back();
            origin_->materialLines.emplace_back();
        }
    }
    void addLevel(std::size_t lineNumber) {
        set_.addLevel();
        if (origin_) {
            origin_->levelLines.back().push_back(lineNumber);
            origin_->materialLines.back().emplace_back();
        }
    }
    void addMaterial(std::string_view shader, std::size_t lineNumber) {
        set_.addMaterial().shader = shader;
        if (origin_) origin_->materialLines.back().back().push_back(lineNumber);
    }
    // materials.back() needs a material to exist; the builder sees to that by calling the three
    // setters only while current_ is true.
    void setTechnique(std::string_view name) { set_.materials.back().technique = name; }
    void setType(std::int32_t value) { set_.materials.back().type = value; }
    void addTexture(std::string_view name) { set_.addTexture(name); }

private:
    MaterialViews& set_;
    TextOrigin* origin_;
};

// Only the structure, and the lines where its nodes and levels begin.
class CountsTarget {
public:
    CountsTarget(MaterialCounts& counts, TextOrigin& origin) : counts_(counts), origin_(origin) {}

    bool hasGeom() const { return counts_.geomCount() != 0; }
    bool lastGeomHasLevel() const { return hasGeom() && counts_.levelCount(counts_.geomCount() - 1) != 0; }
    void addGeom(std::size_t lineNumber) {
        // Levels of all geoms share one flat list, and each geom stores the index of its first:
        // geoms with two levels and one level give geomFirstLevel {0, 2}.
        counts_.geomFirstLevel.push_back(counts_.levelMaterials.size());
        origin_.geomLines.push_back(lineNumber);
        origin_.levelLines.emplace_back();
    }
    void addLevel(std::size_t lineNumber) {
        counts_.levelMaterials.push_back(0);
        origin_.levelLines.back().push_back(lineNumber);
    }
    // back() is a level of the last geom only because the builder asks lastGeomHasLevel() first.
    // Without that check, a material under a geom with no level would be added to the previous
    // geom's last level.
    void addMaterial(std::string_view, std::size_t) { ++counts_.levelMaterials.back(); }
    // Names and types do not change the structure. The builder still parses each taken "Type:"
    // value, so one without digits is reported in this pass as well.
    void setTechnique(std::string_view) {}
    void setType(std::int32_t) {}
    void addTexture(std::string_view) {}

private:
    MaterialCounts& counts_;
    TextOrigin& origin_;
};

}  // namespace

void parseMaterialText(const FileBuffer& text, MaterialViews& set, TextOrigin* origin,
                       std::optional<std::string_view> reportAs, TextRules rules) {
    set.clear();
    if (origin) *origin = TextOrigin{};
    ViewsTarget target(set, origin);
    SetBuilder builder(target, origin, reportAs, rules);
    LineReader reader{&text, 0};
    std::string_view line;
    while (reader.readLine(line)) builder.take(skipBlanks(line), reader.lineNumber);
    builder.finish();
}

namespace {

// The materials one at a time, each complete once the line after its last
// has been read: names are copied out of the window as their lines pass.
class StreamTarget {
public:
    using Part = MaterialTextStream::Part;

    bool hasGeom() const { return geoms_ != 0; }
    bool lastGeomHasLevel() const { return levelsOfLastGeom_ != 0; }
    // complete() comes before the geom's own part, so that the material this line ends is handed
    // out first: "Shader: a" followed by "geom 1" gives Material, then Geom.
    void addGeom(std::size_t) {
        complete();
        ++geoms_;
        levelsOfLastGeom_ = 0;
        push(Part::Geom);
    }
    void addLevel(std::size_t) {
        complete();
        ++levelsOfLastGeom_;
        push(Part::Level);
    }
    // Queues no part for the new material, since its other lines are still to come. complete() has
    // to run before building_ is overwritten.
    void addMaterial(std::string_view shader, std::size_t lineNumber) {
        complete();
        // After the swap in complete(), building_ holds the data of an older material, so every
        // field is set anew here.
        building_.names.assign(shader);
        building_.shader = {0, shader.size()};
        building_.technique = {0, 0};
        building_.textures.clear();
        building_.type = 0;
        building_.line = lineNumber;
        active_ = true;
    }
    void setTechnique(std::string_view name) { building_.technique = append(name); }
    void setType(std::int32_t value) { building_.type = value; }
    void addTexture(std::string_view name) { building_.textures.push_back(append(name)); }

    // After the last line.
    void finish() {
        // No line follows the last material to end it, so it is completed here, ahead of End.
        complete();
        push(Part::End);
    }
    bool hasPart() const { return first_ != count_; }
    Part takePart() { return parts_[first_++]; }
    const TextMaterial& material() const { return material_; }

private:
    // A place in Building::names by offset, not by view, because the string may move its bytes as
    // further names are appended.
    struct Range {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    struct Building {
        std::string names;
        Range shader, technique;
        std::vector<Range> textures;
        std::int32_t type = 0;
        std::size_t line = 0;
    };

    Range append(std::string_view name) {
        // Taken before the append, while size() is still where the new name begins: after shader
        // "plain.fx", technique "Base" gets offset 8 and length 4.
        const Range range{building_.names.size(), name.size()};
        building_.names.append(name);
        return range;
    }
    // The material being built becomes the one handed out.
    void complete() {
        // Lines such as a second "geom" in a row have no material to end; without this check the
        // previous one would be handed out again.
        if (!active_) return;
        active_ = false;
        // Swapping leaves the finished names in ready_, where the lines that follow do not touch
        // them, and lets building_ reuse the older strings' memory. The views below must be made
        // after the swap, from ready_.
        std::swap(building_, ready_);
        const auto view = [this](Range r) { return std::string_view(ready_.names).substr(r.offset, r.length); };
        material_.type = ready_.type;
        material_.shader = view(ready_.shader);
        material_.technique = view(ready_.technique);
        material_.textures.clear();
        for (const Range& texture : ready_.textures) material_.textures.push_back(view(texture));
        material_.line = ready_.line;
        push(Part::Material);
    }
    // A line gives at most two parts (the material it ends, and its own),
    // and lines are read only once every part was taken.
    void push(Part part) {
        // Starts again at the front once all parts were taken; otherwise count_ would run past the
        // two slots.
        if (first_ == count_) first_ = count_ = 0;
        parts_[count_++] = part;
    }

    std::size_t geoms_ = 0;
    std::size_t levelsOfLastGeom_ = 0;
    // building_ holds a material that has not been handed out yet.
    bool active_ = false;
    Building building_, ready_;
    TextMaterial material_;
    Part parts_[2] = {Part::End, Part::End};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

// 0 can stand for "no such place" because line numbers begin at 1.
template <typename List>
std::size_t lineAt(const List& lines, std::size_t index) {
    return index < lines.size() ? lines[index] : 0;
}

// Builds the views from text once it has been read, or reports why it
// could not be.
bool takeText(bool read, const IoFailure& why, const FileBuffer& text, std::string_view reportAs, MaterialViews& views,
              TextOrigin& origin, TextRules rules) {
    if (!read) {
        streamMessage(text::fileOpenFailed);
        detailMessage(reportAs, detail::ioFailure(why));
        return false;
    }
    parseMaterialText(text, views, &origin, reportAs, rules);
    return true;
}

}  // namespace

// Follows from how a line is read: CR and LF end it, a NUL cuts it short, and skipNameBlanks drops
// leading bytes 0x01-0x20. An empty name passes, and so does one that begins with a byte from 0x80
// up.
bool textCarriesName(std::string_view name) {
    if (!name.empty() && isNameBlank(static_cast<unsigned char>(name[0]))) return false;
    // The length is given because the literal begins with a NUL: taken as a plain C string it
    // would be empty, and nothing would be found.
    return name.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

std::size_t TextOrigin::geomLine(std::size_t geom) const { return lineAt(geomLines, geom); }

std::size_t TextOrigin::levelLine(std::size_t geom, std::size_t level) const {
    return geom < levelLines.size() ? lineAt(levelLines[geom], level) : 0;
}

// After scanMaterialText materialLines is empty, so this gives 0 for every material; the second
// pass carries the line in TextMaterial instead.
std::size_t TextOrigin::materialLine(std::size_t geom, std::size_t level, std::size_t material) const {
    if (geom >= materialLines.size() || level >= materialLines[geom].size()) return 0;
    return lineAt(materialLines[geom][level], material);
}

bool readMaterialText(const char* path, MaterialText& text, TextOrigin& origin, TextRules rules) {
    IoFailure why;
    const bool read = text.bytes.readWholeFile(path, why);
    return takeText(read, why, text.bytes, path, text.views, origin, rules);
}

bool readMaterialText(std::FILE* stream, std::string_view reportAs, MaterialText& text, TextOrigin& origin,
                      TextRules rules) {
    IoFailure why;
    const bool read = text.bytes.readWhole(stream, why);
    return takeText(read, why, text.bytes, reportAs, text.views, origin, rules);
}

ScanResult scanMaterialText(const char* path, StreamedText& text, TextOrigin& origin, std::size_t window,
                            TextRules rules) {
    const auto unreadable = [path](const IoFailure& why) {
        streamMessage(text::fileOpenFailed);
        detailMessage(path, detail::ioFailure(why));
        return ScanResult::Failed;
    };
    if (*path == '\0') return unreadable(IoFailure{IoStep::EmptyPath, 0});
    text.file.reset(platform::openForReading(path));
    if (!text.file) return unreadable(IoFailure{IoStep::Open, platform::lastSystemError()});
    std::FILE* stream = text.file.get();
    std::setvbuf(stream, nullptr, _IONBF, 0);  // the window is the buffer
    if (!platform::fileLength(stream, text.length)) return ScanResult::NotSeekable;
    if (text.length == 0) return unreadable(IoFailure{IoStep::Empty, 0});

    // Suspect lines are told only once the text has been read whole.
    HeldMessages details;
    MaterialCounts counts;
    TextOrigin found;
    const std::optional<IoFailure> failed = [&]() -> std::optional<IoFailure> {
        MessageCapture capture(details);
        CountsTarget target(counts, found);
        SetBuilder builder(target, &found, std::string_view(path), rules);
        TextLines lines(stream, text.length, window);
        std::string_view line;
        for (;;) {
            const TextLines::Next result = lines.next(line);
            if (result == TextLines::Next::End) {
                builder.finish();
                return std::nullopt;
            }
            if (result == TextLines::Next::Failed) return lines.failure();
            builder.take(skipBlanks(line), lines.lineNumber);
        }
    }();
    if (failed) return unreadable(*failed);
    details.print();
    if (std::fseek(stream, 0, SEEK_SET) != 0) return unreadable(IoFailure{IoStep::Read, platform::lastSystemError()});
    text.counts = std::move(counts);
    origin = std::move(found);
    return ScanResult::Ready;
}

// builder keeps a reference to target, so target must be declared before it and a State must not
// move; MaterialTextStream therefore holds it by pointer.
struct MaterialTextStream::State {
    State(std::FILE* stream, std::uint64_t length, std::size_t window) : lines(stream, length, window) {}
    TextLines lines;
    StreamTarget target;
    // Neither an origin nor a name to report as: the scan has already noted the lines and reported
    // the suspect ones.
    SetBuilder<StreamTarget> builder{target, nullptr, std::nullopt};
    bool ended = false;
};

MaterialTextStream::MaterialTextStream(std::FILE* stream, std::uint64_t length, std::size_t window)
    : state_(std::make_unique<State>(stream, length, window)) {}

MaterialTextStream::~MaterialTextStream() = default;

MaterialTextStream::Part MaterialTextStream::next() {
    State& s = *state_;
    // Reads on only when all queued parts were taken. For "Shader: a" then "lod 1", the call that
    // reads the second line returns Material, and the next returns Level without reading.
    while (!s.target.hasPart()) {
        // Once End was handed out, further calls return it again without touching the stream.
        if (s.ended) return Part::End;
        std::string_view line;
        const TextLines::Next result = s.lines.next(line);
        // A material still being built is not handed out, as its remaining lines could not be
        // read.
        if (result == TextLines::Next::Failed) return Part::Failed;
        if (result == TextLines::Next::End) {
            s.ended = true;
            s.target.finish();
            continue;
        }
        s.builder.take(skipBlanks(line), s.lines.lineNumber);
    }
    return s.target.takePart();
}

// The same object for each material: its fields are overwritten when the next one is completed, so
// a caller that needs them longer must copy the names.
const TextMaterial& MaterialTextStream::material() const { return state_->target.material(); }

const IoFailure& MaterialTextStream::failure() const { return state_->lines.failure(); }

}  // namespace morv
