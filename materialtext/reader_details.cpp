/*
 * Builds the sentences that tell what became of a doubtful line or material, and returns them as
 * strings without printing. Each message starts with atLine for a line number, names the trouble
 * with the quoted text or keyword, and ends with outcome, which turns the rules into the closing
 * clause. Nothing is parsed or checked here and no state is kept between calls, so the words are
 * only as true as the arguments.
 */
#include "materialtext/reader_details.h"

#include "materialtext/keywords.h"
#include "messages/detail_texts.h"
#include "messages/printable_name.h"

namespace morv::detail {
namespace {

const std::string_view passedOver = "the line is passed over";

std::string quotedKeyword(std::string_view keyword) { return quoted(keyword); }

}  // namespace

// Strict drops the lenient clause altogether, so a caller can pass it without testing the rules.
// Both results bring their own "; ", so the text before must end without punctuation.
std::string outcome(std::string_view lenient, TextRules rules) {
    if (rules == TextRules::Strict) return "; the text is refused (--strict)";
    return std::string("; ").append(lenient);
}

std::string typeNotANumber(std::size_t line, std::string_view value, TextRules rules) {
    return atLine(line) + "the type " + quoted(value) + " is not a number" + outcome("0 is used", rules);
}

std::string typeNotWhole(std::size_t line, std::string_view value, std::int32_t used, TextRules rules) {
    // For "3rd" with used 3 the lenient ending is "; 3 is used"; under Strict the number is not
    // shown.
    return atLine(line) + "the type " + quoted(value) + " is not a whole number" +
           outcome(std::to_string(used) + " is used", rules);
}

std::string typeOutOfRange(std::size_t line, std::string_view value, std::int32_t used, TextRules rules) {
    // The limits are spelled out in the text and must change along with the std::int32_t of used.
    return atLine(line) + "the type " + quoted(value) + " is beyond -2147483648 to 2147483647" +
           outcome(std::to_string(used) + " is used", rules);
}

std::string misspeltKeyword(std::size_t line, Misspelling kind, std::string_view written, std::string_view keyword,
                            TextRules rules) {
    std::string text = atLine(line) + quoted(written);
    // There is no default: a new kind without a case here would leave the sentence without its
    // middle.
    switch (kind) {
    case Misspelling::NoColon: text += " lacks the colon of " + quotedKeyword(keyword); break;
    case Misspelling::BlankBeforeColon: text += " has a blank before the colon of " + quotedKeyword(keyword); break;
    case Misspelling::LettersAdded: text += " is not the keyword " + quotedKeyword(keyword); break;
    }
    return text + outcome(passedOver, rules);
}

std::string notAKeyword(std::size_t line, std::string_view word, TextRules rules) {
    return atLine(line) + quoted(word) + " begins no line of a material text" + outcome(passedOver, rules);
}

std::string misplacedKeyword(std::size_t line, Misplaced kind, std::string_view keyword, TextRules rules) {
    std::string text = atLine(line) + quotedKeyword(keyword);
    switch (kind) {
    case Misplaced::LevelWithoutGeom: text += " comes before any \"geom\" line"; break;
    case Misplaced::MaterialWithoutLevel:
        text += " belongs to no level: no \"lod\" line since the last \"geom\"";
        break;
    case Misplaced::ValueWithoutMaterial: text += " belongs to no material: no \"Shader:\" line taken before it"; break;
    }
    return text + outcome(passedOver, rules);
}

std::string nodeLineWithText(std::size_t line, std::string_view written, std::string_view keyword, TextRules rules) {
    return atLine(line) + quoted(written) + " is read as a " + quotedKeyword(keyword) + " line" +
           outcome("the rest of the line is not read", rules);
}

std::string repeatedValue(std::size_t line, std::string_view keyword, std::size_t materialLine, TextRules rules) {
    // Two places are told: line is the repeat itself, materialLine the "Shader:" line that owns
    // it.
    return atLine(line) + "a second " + quotedKeyword(keyword) + " line for the material of line " +
           std::to_string(materialLine) + outcome("the last one is used", rules);
}

std::string missingValue(std::size_t materialLine, std::string_view keyword, TextRules rules) {
    // The parameter does not hide the namespace of the same name, because a name before :: is
    // looked up only among namespaces, types and templates. Any keyword but type gets the
    // technique wording.
    return atLine(materialLine) + "the material has no " + quotedKeyword(keyword) + " line" +
           outcome(keyword == keyword::type ? "type 0 is used" : "its technique is empty", rules);
}

}  // namespace morv::detail
