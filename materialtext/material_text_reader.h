// Reads material text back into material views. The reader is line based and
// lenient: it goes by six keywords at the start of a line ("geom", "lod",
// "Shader:", "Technique:", "Type:", "Texture:"; any letter case, any leading
// blanks, followed by anything), passes over every other line, and accepts
// CR LF, LF and CR line ends. Lines of any length are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "materialtext/text_lines.h"
#include "materialtext/text_rules.h"
#include "model/material_set.h"
#include "model/material_views.h"
#include "model/streamed_text.h"
#include "platform/file_buffer.h"
#include "platform/file_handle.h"

namespace morv {

// Where the parts of a MaterialSet begin in the text they were read from:
// line numbers from 1, in the set's order. The lookups give 0 for a place
// the set does not have.
struct TextOrigin {
    std::vector<std::size_t> geomLines;                                // each "geom" line
    std::vector<std::vector<std::size_t>> levelLines;                  // each taken "lod" line
    std::vector<std::vector<std::vector<std::size_t>>> materialLines;  // each taken "Shader:" line
    std::string headerMeshPath;  // the mesh path of a "// FILE:" header before the first keyword
    std::size_t headerLine = 0;  // 0 when there is no such header
    // Lines passed over or read as best the reader can (each told on
    // standard error when the reader reports), and materials that lack a
    // line the writer writes; none in a text as the writer writes it.
    std::size_t suspectLines = 0;

    std::size_t geomLine(std::size_t geom) const;
    std::size_t levelLine(std::size_t geom, std::size_t level) const;
    std::size_t materialLine(std::size_t geom, std::size_t level, std::size_t material) const;
};

// True when a name written into a material text reads back as itself: it
// holds no NUL, CR or LF byte and does not begin with a blank of 0x01-0x20.
bool textCarriesName(std::string_view name);

// A text read whole and its materials, whose names are views into it: no
// string is made per name. Moving it keeps the views valid.
struct MaterialText {
    FileBuffer bytes;
    MaterialViews views;
};

// Reads the file at path whole (binary mode) and builds text.views from its
// lines, as views into text.bytes; origin receives where each part begins.
// Returns true when the file was read whole; the views then describe its
// lines, and whatever they held before is gone. Each suspect line (a line
// that begins with no keyword nor "//", a keyword line that belongs nowhere,
// a "Type:" that is not a whole number of 32 bits, a "geom" or "lod" line
// with more than its number, a second "Technique:" or "Type:" line, a
// material without one) is counted in origin.suspectLines and told on
// standard error, naming path and the line, in the words of rules (the
// reading itself is the same under both rules).
// Returns false after printing "ERROR! FILE OPEN FAILED!" (and the reason on
// standard error) when the file cannot be opened, is empty, or cannot be
// read whole; the views are untouched.
// Throws std::bad_alloc when no memory is to be had; text is then undefined.
bool readMaterialText(const char* path, MaterialText& text, TextOrigin& origin, TextRules rules = TextRules::Lenient);

// The same for an open stream, read from where it stands to its end (a pipe
// or terminal as well as a file); the stream is not closed. Details name
// the stream as reportAs.
bool readMaterialText(std::FILE* stream, std::string_view reportAs, MaterialText& text, TextOrigin& origin,
                      TextRules rules = TextRules::Lenient);

// Builds views of text already in memory, by the rules of readMaterialText;
// origin may be null, and suspect lines are reported on standard error only
// when reportAs is given.
void parseMaterialText(const FileBuffer& text, MaterialViews& views, TextOrigin* origin,
                       std::optional<std::string_view> reportAs, TextRules rules = TextRules::Lenient);

// A text merged as it streams, in two passes over the file through a
// bounded window: the first counts its structure, the second
// (MaterialTextStream) hands out its materials one at a time.
struct StreamedText {
    FileHandle file;           // open, unbuffered; at its start after a first pass
    std::uint64_t length = 0;  // bytes read by each pass
    MaterialCounts counts;
};

// Opens the file at path and makes the first pass: counts its structure,
// notes in origin its header and the lines where its nodes and levels
// begin (origin.materialLines stays empty), and reports suspect lines as
// readMaterialText does, naming path.
// Returns Ready when text is ready for the second pass.
// Returns NotSeekable when the file opened is not one that can be read twice
// (a pipe or other stream that cannot seek): text.file is then open where it
// stands, for readMaterialText(stream, ...), and nothing was printed.
// Returns Failed after the messages of readMaterialText when the file cannot
// be opened, is empty or cannot be read whole; no suspect line is reported
// then. Throws std::bad_alloc when no memory is to be had.
enum class ScanResult { Ready, NotSeekable, Failed };
ScanResult scanMaterialText(const char* path, StreamedText& text, TextOrigin& origin,
                            std::size_t window = TextLines::defaultWindow, TextRules rules = TextRules::Lenient);

// The second pass: the parts of the set the text describes, in set order.
class MaterialTextStream {
public:
    enum class Part { Geom, Level, Material, End, Failed };

    // Reads length bytes of stream from where it stands.
    MaterialTextStream(std::FILE* stream, std::uint64_t length, std::size_t window = TextLines::defaultWindow);
    ~MaterialTextStream();
    MaterialTextStream(const MaterialTextStream&) = delete;
    MaterialTextStream& operator=(const MaterialTextStream&) = delete;

    // The next part; after Material, material() holds it until the next
    // call. End after the last part; Failed when the stream failed or ended
    // early (failure() tells why). Throws std::bad_alloc when no memory is
    // to be had.
    Part next();
    const TextMaterial& material() const;
    const IoFailure& failure() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace morv
