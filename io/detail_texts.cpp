/*
 * Builds the wording of the detail lines, printing nothing and adding no line end. The public
 * functions put their arguments into a text, mostly through four local helpers that keep the form
 * alike everywhere: a line prefix, a count with its noun, the system's reason, and quoting. No
 * state is kept between calls, so they can be called in any order. All but the out-of-memory text,
 * which is a plain literal, return a std::string and may allocate.
 */
#include "io/detail_texts.h"

#include "io/platform.h"

namespace morv::detail {
namespace {

std::string where(std::size_t line) { return line == 0 ? std::string() : "line " + std::to_string(line) + ": "; }

// Only a count of 1 takes the singular; 0 takes the plural, as in "0 textures".
std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string withReason(const char* what, std::uint32_t systemCode) {
    std::string text = what;
    // Code 0 stands for no system reason, as when a file merely ends early; the text then stops
    // after what, without a dangling colon.
    if (systemCode != 0) text.append(": ").append(platform::systemErrorText(systemCode));
    return text;
}

// Quotes text as typed; a line break or other control byte shows as \xNN.
std::string quoted(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 on are negative: they would pass the test below
        // 0x20 and give a negative index into digits. As unsigned values they are copied
        // unchanged, which keeps UTF-8 names readable.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // The high four bits come first, then the low four: a line feed, 0x0A, gives digits[0]
            // and digits[10], so it shows as \x0A.
            out.append("\\x").append(1, digits[byte >> 4]).append(1, digits[byte & 0xF]);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string ioFailure(const IoFailure& failure) {
    const std::uint32_t code = failure.systemCode;
    // There is no default case, so compilers that check switches over enums can warn when a new
    // step has no text. The return after the switch covers a value outside the enumerators. Steps
    // with a fixed text ignore the system code.
    switch (failure.step) {
    case IoStep::None: return "no failure";
    case IoStep::Open: return withReason("cannot open", code);
    case IoStep::Length: return withReason("cannot find its length", code);
    case IoStep::Empty: return "the file is empty";
    case IoStep::Memory: return "not enough memory to read it whole";
    case IoStep::Read: return withReason("cannot read", code);
    case IoStep::ShortRead: return "the file ended before its whole length was read";
    case IoStep::EmptyPath: return "the path is empty";
    case IoStep::Link: return withReason("cannot follow the symbolic link", code);
    case IoStep::NotWritable: return withReason("may not be written", code);
    case IoStep::NotRegular: return "is not a regular file";
    case IoStep::Create: return withReason("cannot create a new file in its folder", code);
    case IoStep::Write: return withReason("cannot write", code);
    case IoStep::Sync: return withReason("cannot sync to disk", code);
    case IoStep::Replace: return withReason("cannot put the new file in its place", code);
    }
    return "unknown failure";
}

std::string unexpectedVersion(std::uint32_t version) {
    return "version " + std::to_string(version) + " is not 4, 6, 10 or 11; read with the " +
           (version < 10 ? "40-byte level records of the versions below 10" : "28-byte level records of version 10 on");
}

std::string unsupportedPrimitive(std::uint64_t offset, std::uint32_t primitiveType, std::string_view name) {
    return "primitive type " + std::to_string(primitiveType) + " (" + std::string(name) + ") at offset " +
           std::to_string(offset) + " is not 4 (TRIANGLELIST); the materials are read all the same";
}

std::string unsupportedKind(std::string_view kindName) {
    // Both branches must yield std::string, since a literal and a string_view would have no common
    // type to add to.
    const std::string what = kindName.empty() ? std::string("the file name's extension names no mesh kind")
                                              : std::string(kindName) + " files are not supported";
    return what + "; only StaticMesh, BundledMesh and SkinnedMesh files with levels of detail are read";
}

std::string corruptMesh(std::string_view field, std::uint64_t offset, std::uint64_t needed, std::uint64_t remaining) {
    return std::string(field) + " at offset " + std::to_string(offset) + " needs " + std::to_string(needed) +
           " bytes but the file has " + std::to_string(remaining) + " left: it is cut short or not a mesh of this kind";
}

const char* outOfMemory() { return "memory ran out; nothing was changed"; }

std::string oldBytesKept(std::string_view copyPath) {
    // std::string has no + for a string_view before C++26, hence append here and explicit
    // conversions elsewhere.
    return std::string("could not be rewritten, nor its old contents put back; they are kept in ").append(copyPath);
}

std::string wouldOverwriteMesh() { return "is a mesh file, and an export does not write over one"; }

std::string geomCountDiffers(std::size_t line, std::size_t inText, std::size_t inMesh) {
    // Only the text's count carries the noun; the mesh's bare number leans on it, so the text's
    // count has to come first: "the text has 1 geometry node, the mesh has 2".
    return where(line) + "the text has " + counted(inText, "geometry node", "geometry nodes") + ", the mesh has " +
           std::to_string(inMesh);
}

std::string levelCountDiffers(std::size_t line, std::size_t geom, std::size_t inText, std::size_t inMesh) {
    return where(line) + "geometry node " + std::to_string(geom) + " has " +
           counted(inText, "level of detail", "levels of detail") + " in the text, " + std::to_string(inMesh) +
           " in the mesh";
}

std::string materialCountDiffers(std::size_t line, std::size_t geom, std::size_t level, std::size_t inText,
                                 std::size_t inMesh) {
    return where(line) + "geometry node " + std::to_string(geom) + ", level " + std::to_string(level) + " has " +
           counted(inText, "material", "materials") + " in the text, " + std::to_string(inMesh) + " in the mesh";
}

std::string textureCountDiffers(std::size_t line, std::size_t geom, std::size_t level, std::size_t material,
                                std::size_t inText, std::size_t inMesh) {
    // The mesh's count appears twice, as the difference and as the outcome: with 3 in the text and
    // 2 in the mesh the line ends "has 3 textures in the text, 2 in the mesh; the mesh keeps 2".
    return where(line) + "geometry node " + std::to_string(geom) + ", level " + std::to_string(level) +
           ", material " + std::to_string(material) + " has " + counted(inText, "texture", "textures") +
           " in the text, " + std::to_string(inMesh) + " in the mesh; the mesh keeps " + std::to_string(inMesh);
}

std::string typeNotANumber(std::size_t line, std::string_view value) {
    // Quoting makes an empty value visible as "" and a stray carriage return as \x0D.
    return where(line) + "the type " + quoted(value) + " is not a number; 0 is used";
}

std::string misspeltKeyword(std::size_t line, Misspelling kind, std::string_view written, std::string_view keyword) {
    std::string text = where(line) + quoted(written);
    switch (kind) {
    case Misspelling::NoColon: text += " lacks the colon of " + quoted(keyword); break;
    case Misspelling::BlankBeforeColon: text += " has a blank before the colon of " + quoted(keyword); break;
    case Misspelling::LettersAdded: text += " is not the keyword " + quoted(keyword); break;
    }
    return text + "; the line is passed over";
}

std::string exportedFromAnotherMesh(std::size_t line, std::string_view headerPath, std::string_view meshPath) {
    // Both paths are quoted, so a control byte in either one cannot break the message over several
    // lines.
    return where(line) + "the text was exported from " + quoted(headerPath) + ", not from " + quoted(meshPath);
}

std::string folderNotRead(std::string_view reason) { return std::string("cannot be read, skipped: ").append(reason); }

std::string unknownOption(std::string_view word, std::string_view commandWord) {
    // The word is quoted because it is shown as typed; commandWord goes in as it is, inside the
    // quotes of the suggested command.
    return "unknown option " + quoted(word) + "; see \"morvMaterials " + std::string(commandWord) + " --help\"";
}

std::string optionNeedsValue(std::string_view option, std::string_view commandWord) {
    return quoted(option) + " needs a value; see \"morvMaterials " + std::string(commandWord) + " --help\"";
}

std::string optionTakesNoValue(std::string_view option, std::string_view commandWord) {
    return quoted(option) + " takes no value; see \"morvMaterials " + std::string(commandWord) + " --help\"";
}

}  // namespace morv::detail
