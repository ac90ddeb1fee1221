/*
 * Builds the one-line description of a changed material value: its place, the field, and the value
 * before and after.
 */
#include "commands/change_line.h"

#include <cstdio>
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

}  // namespace

std::string changeLine(const ValueChange& change) {
    std::string field = fieldName(change.field);
    // A material can have several textures, so the number is part of the field: texture 2 gives
    // "texture 2".
    if (change.field == MaterialField::Texture) field.append(" ").append(std::to_string(change.texture));
    const bool isType = change.field == MaterialField::Type;
    // A type is a number and is printed bare; the other fields are names and are quoted.
    const std::string before = isType ? std::to_string(change.typeBefore) : quoted(change.before, InnerQuotes::Escaped);
    const std::string after = isType ? std::to_string(change.typeAfter) : quoted(change.after, InnerQuotes::Escaped);
    const std::string geom = std::to_string(change.place.geom);
    const std::string level = std::to_string(change.place.level);
    const std::string material = std::to_string(change.place.material);
    // The first call writes nothing and only returns the length, so names of any length fit.
    const int length = std::snprintf(nullptr, 0, text::checkChange, geom.c_str(), level.c_str(), material.c_str(),
                                     field.c_str(), before.c_str(), after.c_str());
    // One byte more than the length, because snprintf also writes a terminating zero; pop_back
    // removes it again.
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(line.data(), line.size(), text::checkChange, geom.c_str(), level.c_str(), material.c_str(),
                  field.c_str(), before.c_str(), after.c_str());
    line.pop_back();
    return line;
}

}  // namespace morv
