/*
 * Reads CSV, JSON and the data of an HTML report page, and answers std::nullopt to what departs
 * from the accepted form, so a test that reads output this way checks its form along with its
 * content. JSON goes through a recursive-descent parser whose methods share one cursor over a view
 * of the text; a false result from any of them ends the whole parse, and the half-filled value is
 * dropped. reportPageData returns plain text and leaves its parsing to the caller. The remaining
 * helpers turn strings into bytes or hex lines for comparison.
 */
#include "tests/support/strict_readers.h"

#include <cstddef>

namespace morv::testing {

// Empty text gives no records, and the last record may lack its line break: "a,b\r\nc" gives {a,
// b} and {c}.
std::optional<std::vector<std::vector<std::string>>> readCsv(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    if (text.empty()) return records;
    std::vector<std::string> record;
    std::size_t at = 0;
    while (true) {
        std::string field;
        if (at < text.size() && text[at] == '"') {
            ++at;
            while (true) {
                if (at >= text.size()) return std::nullopt;  // unclosed
                if (text[at] == '"') {
                    // Inside quotes a doubled quote stands for one, so "a""b" in quotes reads as
                    // a"b; a single one closes the field.
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += text[at++];
            }
        } else {
            while (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
                if (text[at] == '"') return std::nullopt;
                field += text[at++];
            }
        }
        record.push_back(std::move(field));
        // A text that ends in a comma also gets here, with an empty last field: "a," is a record
        // of two fields.
        if (at == text.size()) {
            records.push_back(std::move(record));
            return records;
        }
        if (text[at] == ',') {
            ++at;
            continue;
        }
        // Whatever follows a field must be a comma or CRLF, so a lone CR or LF is refused, as is
        // text after a closing quote. compare takes at most what is left, so a CR as the last byte
        // is simply unequal.
        if (text.compare(at, 2, "\r\n") != 0) return std::nullopt;
        at += 2;
        records.push_back(std::move(record));
        record = {};
        // A final CRLF closes the last record and does not open an empty one. A blank line earlier
        // in the text does count, as a record with one empty field.
        if (at == text.size()) return records;
    }
}

// The pointer leads into object, so it is good only until that vector changes or the value goes
// away.
const JsonValue* JsonValue::member(std::string_view name) const {
    for (const auto& [key, value] : object)
        if (key == name) return &value;
    return nullptr;
}

namespace {

class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    std::optional<JsonValue> document() {
        JsonValue value;
        skipBlanks();
        if (!parseValue(value, 0)) return std::nullopt;
        skipBlanks();
        // Exactly one value may stand in the text: "1 2" stops before the 2 and is refused.
        if (at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    // Bounds the recursion, and so the stack. The outermost value has depth 0, so 65 nested arrays
    // are read and a 66th level is refused.
    static constexpr int maxDepth = 64;

    void skipBlanks() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool word(std::string_view w) {
        // substr shortens itself near the end of the text, so a cut-off word compares unequal. The
        // cursor moves on a full match alone, which lets parseValue try one word after another.
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    bool parseValue(JsonValue& value, int depth) {
        if (depth > maxDepth || at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '{') return parseObject(value, depth);
        if (c == '[') return parseArray(value, depth);
        if (c == '"') {
            value.kind = JsonValue::Kind::String;
            return parseString(value.string);
        }
        if (word("true") || word("false")) {
            value.kind = JsonValue::Kind::Boolean;
            value.boolean = c == 't';
            return true;
        }
        // value stays as it was constructed, which relies on the callers passing a fresh
        // JsonValue.
        if (word("null")) return true;
        // Anything else has to be a number, so a misspelt word fails there for want of a digit.
        // The number is kept as its text: 1 and 1.0 stay distinct and no precision is lost.
        value.kind = JsonValue::Kind::Number;
        return parseNumber(value.number);
    }

    bool parseObject(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Object;
        ++at_;
        skipBlanks();
        if (take('}')) return true;
        while (true) {
            skipBlanks();
            std::string name;
            // parseString skips its first character without looking at it, so the quote must be
            // checked here.
            if (at_ >= text_.size() || text_[at_] != '"' || !parseString(name)) return false;
            // A repeated name makes the whole text invalid; otherwise member() would find the
            // first and hide the second.
            if (value.member(name) != nullptr) return false;
            skipBlanks();
            if (!take(':')) return false;
            skipBlanks();
            JsonValue member;
            if (!parseValue(member, depth + 1)) return false;
            value.object.push_back(JsonMember{std::move(name), std::move(member)});
            skipBlanks();
            if (take('}')) return true;
            // After a comma the loop demands another name, so {"a":1,} is refused.
            if (!take(',')) return false;
        }
    }

    bool parseArray(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Array;
        ++at_;
        skipBlanks();
        if (take(']')) return true;
        while (true) {
            skipBlanks();
            JsonValue element;
            // After a comma an element must follow: in [1,] the bracket is taken for a value and
            // fails as a number.
            if (!parseValue(element, depth + 1)) return false;
            value.array.push_back(std::move(element));
            skipBlanks();
            if (take(']')) return true;
            if (!take(',')) return false;
        }
    }

    bool digits(std::string& out) {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') out += text_[at_++];
        return at_ > start;
    }

    bool parseNumber(std::string& out) {
        if (take('-')) out += '-';
        // A leading 0 stands alone. Of 01 just the 0 is read, and the 1 left behind is refused by
        // whichever method looks for a separator or the end next.
        if (take('0')) {
            out += '0';
        } else if (!digits(out)) {
            return false;
        }
        if (take('.')) {
            out += '.';
            if (!digits(out)) return false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            out += text_[at_++];
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) out += text_[at_++];
            if (!digits(out)) return false;
        }
        return true;
    }

    bool hex4(std::uint32_t& value) {
        // The cursor does not pass the end of the text, so this unsigned difference cannot wrap.
        if (text_.size() - at_ < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    // The ranges follow the number of bits each length can carry: U+00E9 becomes C3 A9, U+20AC
    // becomes E2 82 AC and U+1F600 becomes F0 9F 98 80.
    static void appendUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // One raw UTF-8 character of a string, checked for well-formedness.
    bool rawCharacter(std::string& out) {
        // Counts from the cursor; the caller has made sure that at least one byte is left, and the
        // length is checked before the later ones are read.
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[at_ + i]); };
        const unsigned char lead = byte(0);
        std::size_t length = 0;
        std::uint32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if (lead >= 0xC0 && lead < 0xE0) {
            length = 2;
            cp = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            cp = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead < 0xF8) {
            length = 4;
            cp = lead & 0x07u;
        } else {
            return false;
        }
        if (text_.size() - at_ < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((byte(i) & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (byte(i) & 0x3Fu);
        }
        // Indexed by length, this refuses characters written longer than needed: C0 80 decodes to
        // 0, below the 0x80 that two bytes must reach. Surrogates and values above 0x10FFFF fail
        // on the same line.
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp < 0x20) return false;  // control characters must be escaped
        out.append(text_.substr(at_, length));
        at_ += length;
        return true;
    }

    bool parseString(std::string& out) {
        ++at_;  // the opening quote
        while (true) {
            if (at_ >= text_.size()) return false;
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c != '\\') {
                if (!rawCharacter(out)) return false;
                continue;
            }
            ++at_;
            if (at_ >= text_.size()) return false;
            const char e = text_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    // Each half carries 10 bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, cp);
                break;
            }
            default: return false;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<JsonValue> readJson(std::string_view text) { return JsonParser(text).document(); }

// Turns U+EF80 to U+EFFF back into the single bytes 80 to FF and copies other characters
// unchanged: EE BE 80, which is U+EF80, becomes the byte 80. text must be well-formed UTF-8, since
// the first byte alone sets the length and the following ones are read unchecked.
std::string bytesOfListedString(const std::string& text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length == 3) {
            const std::uint32_t cp = ((lead & 0x0Fu) << 12) |
                                     ((static_cast<unsigned char>(text[at + 1]) & 0x3Fu) << 6) |
                                     (static_cast<unsigned char>(text[at + 2]) & 0x3Fu);
            if (cp >= 0xEF80 && cp <= 0xEFFF) {
                bytes += static_cast<char>(cp - 0xEF00);
                at += 3;
                continue;
            }
        }
        bytes.append(text, at, length);
        at += length;
    }
    return bytes;
}

std::string hexOfFields(const std::vector<std::string>& fields) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string line;
    for (const std::string& field : fields) {
        if (!line.empty()) line += ' ';
        for (const char c : field) {
            const auto byte = static_cast<unsigned char>(c);
            line.append(1, digits[byte >> 4]).append(1, digits[byte & 0xF]);
        }
    }
    return line + "\n";
}

std::optional<std::string> reportPageData(std::string_view page) {
    constexpr std::string_view open = "<script type=\"application/json\" id=\"morv-data\">";
    if (!page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n") || !page.ends_with("</html>\n")) return std::nullopt;
    const std::size_t start = page.find(open);
    // The opening tag must occur exactly once, so there is no doubt which block holds the data.
    if (start == std::string_view::npos || page.find(open, start + 1) != std::string_view::npos) return std::nullopt;
    const std::size_t from = start + open.size();
    const std::size_t end = page.find("</script>", from);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view data = page.substr(from, end - from);
    if (data.find('<') != std::string_view::npos) return std::nullopt;
    return std::string(data);
}

}  // namespace morv::testing
