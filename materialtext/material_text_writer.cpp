#include "materialtext/material_text_writer.h"

#include <array>
#include <charconv>
#include <system_error>
#include <utility>

#include "materialtext/keywords.h"
#include "messages/printable_name.h"
#include "platform/platform.h"

namespace morv {
namespace {

// The start of a keyword line up to its value, joined once at compile time:
// a material's lines are then one copy each besides the value's.
template <std::size_t Size>
struct Lead {
    std::array<char, Size> bytes{};
    constexpr Lead(std::string_view indent, std::string_view word) {
        std::size_t at = 0;
        for (const char c : indent) bytes[at++] = c;
        for (const char c : word) bytes[at++] = c;
        bytes[at] = ' ';
    }
    constexpr std::string_view view() const { return std::string_view(bytes.data(), bytes.size()); }
};

constexpr Lead<keyword::materialIndent.size() + keyword::shader.size() + 1> shaderLead(keyword::materialIndent,
                                                                                       keyword::shader);
constexpr Lead<keyword::materialIndent.size() + keyword::technique.size() + 1> techniqueLead(keyword::materialIndent,
                                                                                             keyword::technique);
constexpr Lead<keyword::materialIndent.size() + keyword::type.size() + 1> typeLead(keyword::materialIndent,
                                                                                   keyword::type);
constexpr Lead<keyword::textureIndent.size() + keyword::texture.size() + 1> textureLead(keyword::textureIndent,
                                                                                        keyword::texture);

}  // namespace

MaterialTextWriter::MaterialTextWriter(std::FILE* stream, const char* meshPath, Writes writes)
    : stream_(stream), writes_(writes) {
    header(meshPath);
}

MaterialTextWriter::MaterialTextWriter(std::string& into, const char* meshPath) : into_(&into) { header(meshPath); }

MaterialTextWriter::MaterialTextWriter(Pieces take, const char* meshPath) : pieces_(std::move(take)) {
    header(meshPath);
}

void MaterialTextWriter::header(const char* meshPath) {
    text_ = std::make_unique_for_overwrite<char[]>(chunkSize);
    append(keyword::writtenHeader);
    // Printable, so that a line break in the path cannot end the comment
    // and start a line the reader would take for the text's own.
    append(printableName(meshPath));
    append("\n//\n\n");
}

MaterialTextWriter::~MaterialTextWriter() {
    flush();  // on the writer's thread only where one was started
    if (!background_) return;
    background_->drain();
    const std::optional<std::uint32_t> failure = background_->failure();
    background_.reset();
    // The caller asks this thread why the stream failed.
    if (failure) platform::setLastSystemError(*failure);
}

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

void MaterialTextWriter::shader(std::string_view name) { line(shaderLead.view(), name); }

void MaterialTextWriter::technique(std::string_view name) { line(techniqueLead.view(), name); }

void MaterialTextWriter::type(std::int32_t type) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, type).ptr;
    line(typeLead.view(), std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void MaterialTextWriter::texture(std::string_view name) { line(textureLead.view(), name); }

void MaterialTextWriter::endMaterial() { append("\n"); }

void MaterialTextWriter::lineAfterFlush(std::string_view lead, std::string_view value) {
    append(lead);
    append(value);
    append("\n");
}

void MaterialTextWriter::appendAfterFlush(std::string_view piece) {
    flushFull();
    if (piece.size() < capacity_) {
        append(piece);
        return;
    }
    writeOut(piece.data(), piece.size());  // a long name goes out as it is, not copied
}

void MaterialTextWriter::append(long long number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void MaterialTextWriter::flush() {
    if (used_ == 0) return;
    if (background_) {
        text_ = background_->handOver(std::move(text_), used_);
    } else {
        writeOut(text_.get(), used_);
    }
    used_ = 0;
}

// The chunk is full: its text goes on, on the writer's own thread once it
// is asked for.
void MaterialTextWriter::flushFull() {
    if (!background_ && into_ == nullptr && !pieces_ && writes_ == Writes::InBackground) {
        writes_ = Writes::InLine;  // asked once
        flush();                   // the first chunk, in line: the thread's chunks are larger
        try {
            background_ = std::make_unique<BackgroundWriter>(stream_, backgroundChunkSize);
            text_ = std::make_unique_for_overwrite<char[]>(backgroundChunkSize);
            capacity_ = backgroundChunkSize;
        } catch (const std::system_error&) {
            // No thread to be had (its stack is beyond an address-space
            // limit): the text is written in line instead.
        }
        return;
    }
    flush();
}

void MaterialTextWriter::writeOut(const char* bytes, std::size_t size) {
    if (into_ != nullptr) {
        into_->append(bytes, size);
        return;
    }
    if (pieces_) {
        pieces_(std::string_view(bytes, size));
        return;
    }
    if (background_) background_->drain();        // what was handed over goes first
    platform::writeStream(stream_, bytes, size);  // a failure shows in the stream's state
}

}  // namespace morv
