// Writes material text: a three-line comment header with the mesh path, then
// per geometry node a "geom<g>" line, per level a " lod<l>" line and an empty
// line, and per material its "  Shader: ", "  Technique: ", "  Type: " and
// "   Texture: " lines and an empty line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace morv {

// Writes the text piece by piece, as a mesh's materials are read, into a
// stream opened in text mode (so line ends are the platform's). Names and
// the path are written byte for byte; the text is gathered and handed to the
// stream in large pieces. It neither opens nor closes the stream and reports
// no write failure: the caller checks the stream's error state after the
// writer has gone.
class MaterialTextWriter {
public:
    MaterialTextWriter(std::FILE* stream, const char* meshPath);  // writes the header
    // The same into a string (line ends "\n"), for callers that compare the
    // text with one they hold before writing anything.
    MaterialTextWriter(std::string& into, const char* meshPath);
    ~MaterialTextWriter();  // hands over the rest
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
    void line(std::string_view indent, std::string_view word);  // a keyword line up to its value
    void append(std::string_view piece);
    void append(long long number);
    void flush();

    void header(const char* meshPath);

    std::FILE* stream_ = nullptr;
    std::string* into_ = nullptr;   // instead of stream_
    std::unique_ptr<char[]> text_;  // the text gathered, used_ bytes of it
    std::size_t used_ = 0;
    long long geoms_ = 0;
    long long lods_ = 0;
};

}  // namespace morv
