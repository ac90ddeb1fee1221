// The material text reader on arbitrary bytes. Beyond not crashing: the set
// it reads must come back unchanged when written as text and read again,
// since every name the reader keeps is one the writer can carry.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "materialtext/material_text_reader.h"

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    morv::fuzz::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    morv::FileBuffer text;
    text.assign(data, size);
    morv::MaterialSet set;
    morv::parseMaterialText(text, set);
    MORV_FUZZ_CHECK(namesAreReadable(set));

    const auto written = morv::fuzz::materialText("fuzz.staticMesh", set);
    morv::FileBuffer rewritten;
    rewritten.assign(written.data(), written.size());
    morv::MaterialSet again;
    morv::parseMaterialText(rewritten, again);
    MORV_FUZZ_CHECK(morv::fuzz::sameMaterials(again, set));
    return 0;
}
