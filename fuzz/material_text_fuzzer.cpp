// The material text reader on arbitrary bytes. Beyond not crashing: the set
// it reads must come back unchanged when written as text and read again,
// since every name the reader keeps is one the writer can carry.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "materialtext/material_text_reader.h"
#include "tests/support/in_memory.h"
#include "tests/support/material_set_text.h"

namespace {

// What the reader can never put in a name: the line ends and NUL that end
// its line, or a leading 0x01-0x20 byte that it skips.
bool isReadableName(const std::string& name) {
    if (name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    if (name.empty()) return true;
    return static_cast<unsigned char>(name[0]) > 0x20;
}

bool namesAreReadable(const morv::MaterialSet& set) {
    for (const auto& geom : set)
        for (const auto& level : geom)
            for (const auto& material : level) {
                if (!isReadableName(material.shader) || !isReadableName(material.technique)) return false;
                for (const auto& texture : material.textures)
                    if (!isReadableName(texture)) return false;
            }
    return true;
}

// The origin mirrors the set, and its lines rise in the order the parts
// appear: a node before its levels, a level before its materials.
bool originFits(const morv::MaterialSet& set, const morv::TextOrigin& origin) {
    if (origin.geomLines.size() != set.size() || origin.levelLines.size() != set.size() ||
        origin.materialLines.size() != set.size())
        return false;
    std::size_t last = origin.headerLine;
    for (std::size_t g = 0; g < set.size(); ++g) {
        if (origin.geomLines[g] <= last) return false;
        last = origin.geomLines[g];
        if (origin.levelLines[g].size() != set[g].size() || origin.materialLines[g].size() != set[g].size())
            return false;
        for (std::size_t l = 0; l < set[g].size(); ++l) {
            if (origin.levelLines[g][l] <= last) return false;
            last = origin.levelLines[g][l];
            if (origin.materialLines[g][l].size() != set[g][l].size()) return false;
            for (const std::size_t line : origin.materialLines[g][l]) {
                if (line <= last) return false;
                last = line;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    morv::fuzz::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    morv::FileBuffer text;
    morv::testing::fillBuffer(text, data, size);
    morv::TextOrigin origin;
    const morv::MaterialSet set = morv::testing::parseMaterialSet(text, &origin);
    MORV_FUZZ_CHECK(namesAreReadable(set));
    MORV_FUZZ_CHECK(originFits(set, origin));

    const auto written = morv::fuzz::materialText("fuzz.staticMesh", set);
    morv::FileBuffer rewritten;
    morv::testing::fillBuffer(rewritten, written.data(), written.size());
    const morv::MaterialSet again = morv::testing::parseMaterialSet(rewritten);
    MORV_FUZZ_CHECK(morv::fuzz::sameMaterials(again, set));
    return 0;
}
