// The rule of which names a material text carries back unchanged, held to
// what the writer and the reader really do with each name.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "materialtext/material_text_reader.h"
#include "materialtext/material_text_writer.h"
#include "tests/support/material_set_text.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

// name as it comes back from a text written in text mode (as the export
// writes it) and read again, in each of the three name fields.
bool comesBackUnchanged(const testing::TempDir& dir, const std::string& name) {
    MaterialSet written(1, GeomNode(1, LodNode(1)));
    Material& material = written[0][0][0];
    material.shader = name;
    material.technique = name;
    material.textures = {name, "after"};
    const std::string path = dir.file("names.txt");
    std::FILE* stream = std::fopen(path.c_str(), "w");
    if (stream == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return false;
    }
    testing::writeMaterialSet(stream, "m.staticMesh", written);
    EXPECT_EQ(std::fclose(stream), 0);
    MaterialSet read;
    EXPECT_TRUE(testing::readMaterialSet(path.c_str(), read));
    if (read.size() != 1 || read[0].size() != 1 || read[0][0].size() != 1) return false;
    const Material& back = read[0][0][0];
    return back.shader == name && back.technique == name && back.textures.size() == 2 && back.textures[0] == name;
}

TEST(TextCarriesName, SaysExactlyWhichNamesComeBackFromAText) {
    const testing::TempDir dir;
    const std::string table[] = {
        "",
        "plain.fx",
        "a b ",
        "\tlead",
        " lead",
        "\x1F"
        "x",
        "x\ny",
        "x\r",
        std::string("x\0y", 3),
        "\x80"
        "high",
        "\xFF",
        "%s \"q\" \\",
        "trail\t",
        "\x7F",
    };
    for (const std::string& name : table)
        EXPECT_EQ(textCarriesName(name), comesBackUnchanged(dir, name)) << ::testing::PrintToString(name);
    testing::Entropy entropy(22);
    for (int i = 0; i < 200; ++i) {
        std::string name = testing::roundTripName(entropy);
        // Now and then a byte the text cannot carry, anywhere.
        if (entropy.chance(40)) {
            static const char bad[] = {'\0', '\r', '\n', ' ', '\t', '\x01'};
            name.insert(name.begin() + entropy.below(static_cast<std::uint32_t>(name.size() + 1)),
                        bad[entropy.below(sizeof bad)]);
        }
        EXPECT_EQ(textCarriesName(name), comesBackUnchanged(dir, name)) << ::testing::PrintToString(name);
    }
}

}  // namespace
}  // namespace morv
