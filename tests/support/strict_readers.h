// Strict readers of CSV (RFC 4180) and JSON (RFC 8259) for tests, written
// from those standards alone, apart from the tool's writers: whatever they
// accept is what any conforming reader gets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv::testing {

// The records of a CSV text: CR LF between records (one after the last is
// allowed), fields split at commas, a field in quotes holding any bytes with
// its quotes doubled. Nothing for anything else: a quote inside a field not
// in quotes, bytes after a closing quote, a lone CR or LF outside quotes, an
// unclosed quote.
std::optional<std::vector<std::vector<std::string>>> readCsv(std::string_view text);

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    std::string number;  // as written
    std::string string;  // UTF-8
    std::vector<JsonValue> array;
    std::vector<JsonMember> object;  // in order written

    // The member named name, or nullptr.
    const JsonValue* member(std::string_view name) const;
};

// One name and value of an object. A pair of them would need JsonValue complete.
struct JsonMember {
    std::string name;
    JsonValue value;
};

// One JSON text (surrounding blanks allowed). Nothing when it is not valid
// JSON: also invalid UTF-8, a control character in a string, a lone
// surrogate escape, a duplicate name in one object.
std::optional<JsonValue> readJson(std::string_view text);

// The bytes a listed JSON string stands for, by the listings' documented
// rule: each character U+EF80..U+EFFF is the byte (code point - 0xEF00),
// every other character its UTF-8 bytes. text is valid UTF-8.
std::string bytesOfListedString(const std::string& text);

// Fields as Python's readers print them in the tests: each field the hex of
// its bytes, the fields apart by a blank, the line ended by LF.
std::string hexOfFields(const std::vector<std::string>& fields);

// The data of a report page (--format html): the text of its one
// <script type="application/json" id="morv-data"> element. Nothing when the
// page does not begin as an HTML5 document and end with its end tag, has no
// such element or more than one, or when the data holds a '<' (by which a
// name could end the element or open markup).
std::optional<std::string> reportPageData(std::string_view page);

}  // namespace morv::testing
