// Helpers shared by the fuzz targets and the seed generator: quiet stdout, a
// private scratch directory, whole-file reads and writes, comparison of
// material sets, and the fixed meshes the apply target rewrites.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/material_set.h"
#include "model/mesh_kind.h"
#include "tests/support/mesh_builder.h"

// A failed property ends the run with a message on stderr, which libFuzzer
// reports as a crash together with the input that caused it.
#define MORV_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                            \
        }                                                                                            \
    } while (false)

namespace morv::fuzz {

// The tool prints every message to stdout; a fuzzer has no use for them, and
// printing them would slow every run down.
void silenceStdout();

// A fresh directory of this process (on a memory file system where there is
// one, so the synced rewrites stay cheap), removed with its files at exit.
const std::string& scratchDir();

// The names of the entries in dir, sorted.
std::vector<std::string> entriesOf(const std::string& dir);

std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::uint8_t* bytes, std::size_t length);
inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    writeFile(path, bytes.data(), bytes.size());
}

// The file name extension the tool reads kind from.
using testing::extensionOf;

bool sameMaterial(const Material& a, const Material& b);
bool sameMaterials(const MaterialSet& a, const MaterialSet& b);
// Names and types only: what a material text carries.
bool sameTextContent(const MaterialSet& a, const MaterialSet& b);
// The same numbers of geometry nodes, levels and materials.
bool sameStructure(const MaterialSet& a, const MaterialSet& b);

// The material section of materials as a mesh of this kind and version
// holds it, made by the pieces the rewrite writes out.
std::vector<std::uint8_t> materialSection(const MaterialSet& materials, MeshKind kind, std::uint32_t version);

// The text as testing::writeMaterialSet gives it for set, read from memory.
std::vector<std::uint8_t> materialText(const char* meshPath, const MaterialSet& set);

// Valid meshes of each supported kind, all with one structure (so one text
// applies to every one of them), with bytes after the material section.
std::vector<testing::MeshDesc> applyMeshes();

}  // namespace morv::fuzz
