/*
 * Manifest lines are turned into text and back here, and the two directions have to stay in step.
 * manifestLineText() escapes the paths, so raw tabs and line feeds are left as separators;
 * parseManifest() splits on those first and unescapes afterwards. Parsing is strict: the first bad
 * line ends it with false, and lines then holds those read before it.
 */
#include "safewrite/backup_manifest.h"

#include <array>
#include <optional>

namespace morv {
namespace {

void appendEscaped(std::string& out, std::string_view field) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : field) {
        // The percent sign is escaped too, or a path that really contains "%09" would come back
        // with a tab.
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            // A percent sign is 37: 37 >> 4 is 2 and 37 & 15 is 5, which gives %25.
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> unescaped(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // appendEscaped writes a carriage return as %0D, so a raw one does not come from it.
        if (field[i] == '\r') return std::nullopt;
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        // In "a%2" the percent sign is at 1 and 3 - 1 leaves 2 characters, one too few.
        if (field.size() - i < 3) return std::nullopt;  // a % needs its two digits
        const int high = hexDigit(field[i + 1]);
        const int low = hexDigit(field[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

constexpr std::size_t fieldCount = 6;

// A kept path stays inside the backup folder: relative, no ".." in it.
bool staysInside(std::string_view kept) {
    // Both separators and a drive prefix such as "C:" are refused on every platform.
    if (kept.empty() || kept[0] == '/' || kept[0] == '\\' || (kept.size() >= 2 && kept[1] == ':')) return false;
    for (std::size_t start = 0; start <= kept.size();) {
        const std::size_t end = kept.find_first_of("/\\", start);
        const std::string_view part =
            kept.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Whole parts are compared, so "..x" passes. The loop runs once more when start equals the
        // size, so "a/" ends in an empty part and is refused, as is "a//b".
        if (part == ".." || part.empty()) return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

std::optional<ManifestLine> parseLine(std::string_view text) {
    std::array<std::string_view, fieldCount> fields;
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t tab = text.find('\t', start);
        // Checked before storing, so a seventh field does not run past the array.
        if (count == fieldCount) return std::nullopt;
        fields[count++] = text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (count != fieldCount) return std::nullopt;
    ManifestLine line;
    std::optional<std::string> mesh = unescaped(fields[0]);
    std::optional<std::string> kept = unescaped(fields[1]);
    const std::optional<ContentDigest> keptBytes = digestFrom(fields[2], fields[3]);
    const std::optional<ContentDigest> writtenBytes = digestFrom(fields[4], fields[5]);
    // The kept path is checked after unescaping, so "%2E%2E" is caught as "..".
    if (!mesh || mesh->empty() || !kept || !staysInside(*kept) || !keptBytes || !writtenBytes) return std::nullopt;
    line.mesh = std::move(*mesh);
    line.kept = std::move(*kept);
    line.keptBytes = *keptBytes;
    line.writtenBytes = *writtenBytes;
    return line;
}

}  // namespace

std::string manifestLineText(const ManifestLine& line) {
    std::string out;
    appendEscaped(out, line.mesh);
    out += '\t';
    appendEscaped(out, line.kept);
    // Size before hash, kept before written: parseLine reads fields 2 to 5 in this order.
    for (const ContentDigest* digest : {&line.keptBytes, &line.writtenBytes})
        out.append("\t").append(std::to_string(digest->size)).append("\t").append(hexOf(*digest));
    out += '\n';
    return out;
}

bool parseManifest(std::string_view bytes, std::vector<ManifestLine>& lines, std::size_t& badLine) {
    lines.clear();
    std::size_t number = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        ++number;
        const std::size_t end = bytes.find('\n', at);
        std::optional<ManifestLine> line;
        // Without a line feed line stays empty, so a last line cut short is malformed even if its
        // fields look complete.
        if (end != std::string_view::npos) line = parseLine(bytes.substr(at, end - at));
        if (!line) {
            badLine = number;
            return false;
        }
        lines.push_back(std::move(*line));
        at = end + 1;
    }
    return true;
}

}  // namespace morv
