#include "commands/change_line.h"

#include <cstdio>
#include <string_view>

#include "messages/message_texts.h"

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

// In double quotes, so that blanks at either end show.
std::string quotedName(std::string_view name) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append(1, '\\').append(1, c);
        } else if (byte < 0x20 || byte == 0x7F) {
            out.append("\\x").append(1, digits[byte >> 4]).append(1, digits[byte & 0xF]);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string changeLine(const ValueChange& change) {
    std::string field = fieldName(change.field);
    if (change.field == MaterialField::Texture) field.append(" ").append(std::to_string(change.texture));
    const bool isType = change.field == MaterialField::Type;
    const std::string before = isType ? std::to_string(change.typeBefore) : quotedName(change.before);
    const std::string after = isType ? std::to_string(change.typeAfter) : quotedName(change.after);
    const std::string geom = std::to_string(change.place.geom);
    const std::string level = std::to_string(change.place.level);
    const std::string material = std::to_string(change.place.material);
    const int length = std::snprintf(nullptr, 0, text::checkChange, geom.c_str(), level.c_str(), material.c_str(),
                                     field.c_str(), before.c_str(), after.c_str());
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(line.data(), line.size(), text::checkChange, geom.c_str(), level.c_str(), material.c_str(),
                  field.c_str(), before.c_str(), after.c_str());
    line.pop_back();
    return line;
}

}  // namespace morv
