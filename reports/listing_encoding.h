// How names go into the machine-readable listings: a CSV field (RFC 4180)
// and a JSON string. Names are bytes in no known encoding; both forms keep
// every byte, so a reader gets the exact name back.
#pragma once

#include <string>
#include <string_view>

namespace morv {

// Appends bytes as one CSV field, byte for byte. The field is quoted (and
// its quotes doubled) when it holds a comma, a quote, CR or LF, or begins
// or ends with a blank or tab, which some readers would trim.
void appendCsvField(std::string& out, std::string_view bytes);

// Appends bytes as a JSON string in quotes, always valid UTF-8. Well-formed
// UTF-8 passes as its characters ('"', '\', the control characters and DEL
// escaped). Every other byte b (one that is not part of a well-formed
// sequence, or one of a sequence that encodes U+EF80..U+EFFF) is written as
// the character U+EF00 + b, escaped "\uEF80".."\uEFFF". Reading back: each
// character U+EF80..U+EFFF is the byte (code point - 0xEF00), every other
// character its UTF-8 bytes.
void appendJsonString(std::string& out, std::string_view bytes);

}  // namespace morv
