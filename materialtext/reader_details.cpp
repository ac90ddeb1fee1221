/*
 * Builds the wording of two reader details as strings and prints nothing; both say what the reader
 * does instead, using 0 or passing over the line.
 */
#include "materialtext/reader_details.h"

#include "messages/detail_texts.h"
#include "messages/printable_name.h"

namespace morv::detail {

std::string typeNotANumber(std::size_t line, std::string_view value) {
    return atLine(line) + "the type " + quoted(value) + " is not a number; 0 is used";
}

std::string misspeltKeyword(std::size_t line, Misspelling kind, std::string_view written, std::string_view keyword) {
    std::string text = atLine(line) + quoted(written);
    // There is no default: a new Misspelling needs its own case, or the text names the word
    // without saying what is wrong.
    switch (kind) {
    case Misspelling::NoColon: text += " lacks the colon of " + quoted(keyword); break;
    case Misspelling::BlankBeforeColon: text += " has a blank before the colon of " + quoted(keyword); break;
    case Misspelling::LettersAdded: text += " is not the keyword " + quoted(keyword); break;
    }
    return text + "; the line is passed over";
}

}  // namespace morv::detail
