#include "materialtext/material_text_writer.h"

#include <charconv>
#include <cstring>

#include "materialtext/keywords.h"
#include "messages/printable_name.h"

namespace morv {
namespace {

constexpr std::size_t chunk = std::size_t{1} << 18;

}  // namespace

MaterialTextWriter::MaterialTextWriter(std::FILE* stream, const char* meshPath) : stream_(stream) { header(meshPath); }

MaterialTextWriter::MaterialTextWriter(std::string& into, const char* meshPath) : into_(&into) { header(meshPath); }

void MaterialTextWriter::header(const char* meshPath) {
    text_ = std::make_unique_for_overwrite<char[]>(chunk);
    append(keyword::writtenHeader);
    // Printable, so that a line break in the path cannot end the comment
    // and start a line the reader would take for the text's own.
    append(printableName(meshPath));
    append("\n//\n\n");
}

MaterialTextWriter::~MaterialTextWriter() { flush(); }

void MaterialTextWriter::geom() {
    append(keyword::geom);
    append(geoms_++);
    append("\n");
    lods_ = 0;
}

void MaterialTextWriter::lod() {
    append(keyword::lodIndent);
    append(keyword::lod);
    append(lods_++);
    append("\n\n");
}

void MaterialTextWriter::shader(std::string_view name) {
    line(keyword::materialIndent, keyword::shader);
    append(name);
    append("\n");
}

void MaterialTextWriter::technique(std::string_view name) {
    line(keyword::materialIndent, keyword::technique);
    append(name);
    append("\n");
}

void MaterialTextWriter::type(std::int32_t type) {
    line(keyword::materialIndent, keyword::type);
    append(static_cast<long long>(type));
    append("\n");
}

void MaterialTextWriter::texture(std::string_view name) {
    line(keyword::textureIndent, keyword::texture);
    append(name);
    append("\n");
}

void MaterialTextWriter::endMaterial() { append("\n"); }

void MaterialTextWriter::line(std::string_view indent, std::string_view word) {
    append(indent);
    append(word);
    append(" ");
}

// Copied into a plain buffer: a text is some twenty pieces a material.
void MaterialTextWriter::append(std::string_view piece) {
    if (piece.size() > chunk - used_) {
        flush();
        if (piece.size() >= chunk) {  // a long name goes out as it is, not copied
            if (into_ != nullptr) {
                into_->append(piece);
            } else {
                std::fwrite(piece.data(), 1, piece.size(), stream_);
            }
            return;
        }
    }
    std::memcpy(text_.get() + used_, piece.data(), piece.size());
    used_ += piece.size();
}

void MaterialTextWriter::append(long long number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void MaterialTextWriter::flush() {
    if (used_ == 0) return;
    if (into_ != nullptr) {
        into_->append(text_.get(), used_);
    } else {
        std::fwrite(text_.get(), 1, used_, stream_);
    }
    used_ = 0;
}

}  // namespace morv
