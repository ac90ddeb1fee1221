#include "single/change_line.h"

#include <initializer_list>
#include <string_view>

#include "messages/message_texts.h"
#include "messages/printable_name.h"

namespace morv {
namespace {

const char* fieldName(MaterialField field) {
    switch (field) {
    case MaterialField::Shader: return "shader";
    case MaterialField::Technique: return "technique";
    case MaterialField::Type: return "type";
    case MaterialField::Texture: return "texture";
    }
    return "";
}

// format with each "%s" replaced by the next of values, as printf would
// print it (no other conversion is used): a merge of many names tells a
// line for each, and printf's machinery cost more than the rest of it.
std::string withValues(std::string_view format, std::initializer_list<std::string_view> values) {
    std::size_t length = format.size();
    for (const std::string_view value : values) length += value.size();
    std::string line;
    line.reserve(length);
    const std::string_view* value = values.begin();
    for (std::size_t at = format.find("%s"); at != std::string_view::npos && value != values.end();
         at = format.find("%s")) {
        line.append(format.substr(0, at)).append(*value++);
        format.remove_prefix(at + 2);
    }
    return line.append(format);
}

}  // namespace

std::string changeLine(const ValueChange& change) {
    std::string field = fieldName(change.field);
    if (change.field == MaterialField::Texture) field.append(" ").append(std::to_string(change.texture));
    const bool isType = change.field == MaterialField::Type;
    const std::string before = isType ? std::to_string(change.typeBefore) : quoted(change.before, InnerQuotes::Escaped);
    const std::string after = isType ? std::to_string(change.typeAfter) : quoted(change.after, InnerQuotes::Escaped);
    const std::string geom = std::to_string(change.place.geom);
    const std::string level = std::to_string(change.place.level);
    const std::string material = std::to_string(change.place.material);
    return withValues(text::checkChange, {geom, level, material, field, before, after});
}

}  // namespace morv
