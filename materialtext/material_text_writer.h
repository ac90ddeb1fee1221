// Writes material text: a three-line comment header with the mesh path, then
// per geometry node a "geom<g>" line, per level a " lod<l>" line and an empty
// line, and per material its "  Shader: ", "  Technique: ", "  Type: " and
// "   Texture: " lines and an empty line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "materialtext/background_writer.h"

namespace morv {

// Writes the text piece by piece, as a mesh's materials are read, into a
// stream opened in text mode (so line ends are the platform's). Names and
// the path are written byte for byte; the text is gathered and handed to the
// stream in large pieces. It neither opens nor closes the stream and reports
// no write failure: the caller checks the stream's error state after the
// writer has gone (a write made in the background that failed has then left
// its reason as the system's last one).
class MaterialTextWriter {
public:
    // InBackground: the chunks go to the stream from a thread of the
    // writer's own (materialtext/background_writer.h), started once the text
    // outgrows one chunk; no other thread may touch the stream until the
    // writer has gone. For a file that nothing else writes while the text is
    // made (not standard output, which messages share).
    enum class Writes { InLine, InBackground };
    MaterialTextWriter(std::FILE* stream, const char* meshPath, Writes writes = Writes::InLine);  // writes the header
    // The same into a string (line ends "\n"), for callers that compare the
    // text with one they hold before writing anything.
    MaterialTextWriter(std::string& into, const char* meshPath);
    // The same handed to take in pieces as they are made (line ends "\n"),
    // for a caller that compares the text with one it reads as it goes.
    using Pieces = std::function<void(std::string_view piece)>;
    MaterialTextWriter(Pieces take, const char* meshPath);
    ~MaterialTextWriter();  // hands over the rest
    // The text is gathered in chunks of chunkSize and, once the writer's own
    // thread has started, of backgroundChunkSize: a small buffer for a text
    // written in line (which may have to fit a tight memory limit), few large
    // writes for a text of many megabytes.
    static constexpr std::size_t chunkSize = std::size_t{1} << 18;
    static constexpr std::size_t backgroundChunkSize = std::size_t{1} << 20;

    MaterialTextWriter(const MaterialTextWriter&) = delete;
    MaterialTextWriter& operator=(const MaterialTextWriter&) = delete;

    void geom();                         // the next geometry node
    void lod();                          // the next level of the current node
    void shader(std::string_view name);  // begins a material
    void technique(std::string_view name);
    void type(std::int32_t type);
    void texture(std::string_view name);
    void endMaterial();

private:
    // A whole line: its lead (indent, keyword and blank), the value, the line end.
    void line(std::string_view lead, std::string_view value) {
        const std::size_t length = lead.size() + value.size() + 1;
        if (length > capacity_ - used_) return lineAfterFlush(lead, value);
        char* at = text_.get() + used_;
        std::memcpy(at, lead.data(), lead.size());
        std::memcpy(at + lead.size(), value.data(), value.size());
        at[lead.size() + value.size()] = '\n';
        used_ += length;
    }
    void lineAfterFlush(std::string_view lead, std::string_view value);
    void append(std::string_view piece) {
        if (piece.size() > capacity_ - used_) return appendAfterFlush(piece);
        std::memcpy(text_.get() + used_, piece.data(), piece.size());
        used_ += piece.size();
    }
    void appendAfterFlush(std::string_view piece);
    void append(long long number);
    void flush();
    void flushFull();
    void writeOut(const char* bytes, std::size_t size);  // past the gathered text

    void header(const char* meshPath);

    std::FILE* stream_ = nullptr;
    std::string* into_ = nullptr;  // instead of stream_
    Pieces pieces_;                // or instead of both
    Writes writes_ = Writes::InLine;
    std::unique_ptr<BackgroundWriter> background_;  // once started
    std::unique_ptr<char[]> text_;                  // the text gathered, used_ bytes of it
    std::size_t used_ = 0;
    std::size_t capacity_ = chunkSize;  // text_'s bytes
    long long geoms_ = 0;
    long long lods_ = 0;
};

}  // namespace morv
