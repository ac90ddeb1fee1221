// The texture paths of -checkTextures's meshes, grouped by the real file
// they name: each spelling looked up once, each problem with its spellings,
// its references and the meshes that hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reports/texture_index.h"

namespace morv {

// Where a mesh names a texture: geom, lod and material count from 0 in file
// order, index is the texture's position in its material.
struct TexturePlace {
    std::uint32_t geom = 0;
    std::uint32_t lod = 0;
    std::uint32_t material = 0;
    std::uint32_t index = 0;
};

// One texture path of a mesh that is a problem, as looked up where the
// mesh was read.
struct LookedUpTexture {
    TexturePlace place;
    TextureHit hit;
    std::uint32_t nameAt = 0;  // in MeshTextures::names
    std::uint32_t nameLength = 0;
};

// The texture paths of one mesh, each looked up on the thread that read the
// mesh: those found exactly only counted, the problems kept in file order.
struct MeshTextures {
    std::size_t references = 0;  // texture paths looked up
    std::size_t emptySlots = 0;  // empty texture names: not paths, not looked up
    std::vector<LookedUpTexture> problems;
    std::string names;  // the problems' names, one after another

    // Looks name (the texture at place) up in index (read whole) and keeps
    // it when it is a problem.
    void add(const TextureIndex& index, TexturePlace place, std::string_view name,
             TextureIndex::LookupScratch& scratch);
    std::string_view nameOf(const LookedUpTexture& texture) const {
        return {names.data() + texture.nameAt, texture.nameLength};
    }
};

// One reference that is a problem.
struct ProblemReference {
    std::size_t mesh = 0;      // into TextureTally::meshes()
    std::size_t spelling = 0;  // into TextureTally::spellings()
    TexturePlace place;
};

// A spelling of a texture path, as written, with what its lookup found.
struct TextureSpelling {
    std::string name;
    std::size_t problem = 0;  // into TextureTally::problems(), unless lookup is Found
    TextureLookup lookup = TextureLookup::Missing;
};

// One real file that is missing, outside the roots, or named in another
// letter case than the one on disk.
struct TextureProblem {
    TextureLookup lookup = TextureLookup::Missing;  // never Found
    TextureMatch match;                             // the files found, for OtherCase
    std::vector<std::size_t> spellings;             // the spellings that are problems, in the order first met
    std::vector<ProblemReference> references;       // in walk order
    std::size_t meshes = 0;                         // that hold a reference
    bool ambiguous() const { return match.belowRoot.size() > 1; }
};

struct TextureCounts {
    std::size_t references = 0;  // every texture path of every mesh read
    std::size_t paths = 0;       // the real files named
    std::size_t found = 0;       // of them: every reference found exactly
    std::size_t caseMismatches = 0;
    std::size_t missing = 0;
    std::size_t outside = 0;
    std::size_t emptySlots = 0;  // empty texture names, apart from the references
};

// Runs on one thread, fed in walk order; the lookups were made before.
class TextureTally {
public:
    explicit TextureTally(const TextureIndex& index) : index_(index) {}

    // Adds one mesh read, in walk order; its path is taken from meshPath
    // when it holds a problem (each mesh's path kept once).
    void addMesh(std::string& meshPath, const MeshTextures& textures);

    // The problems, in the order their first reference was met.
    const std::vector<TextureProblem>& problems() const { return problems_; }
    // The spellings that are problems, in the order first met.
    const std::vector<TextureSpelling>& spellings() const { return spellings_; }
    // The meshes that hold a reference that is a problem, in walk order.
    const std::vector<std::string>& meshes() const { return meshes_; }
    // After the walk: with the real files of the index found (in any case).
    TextureCounts counts() const;

private:
    std::size_t spellingOf(std::string_view name, const TextureHit& hit);
    std::size_t problemOf(std::string_view name, const TextureHit& hit);

    const TextureIndex& index_;
    std::vector<TextureSpelling> spellings_;
    std::unordered_map<std::string, std::size_t> bySpelling_;
    // The real file's problem: of the index's by its number, the others by realFileKey.
    std::unordered_map<std::uint32_t, std::size_t> byRealFile_;
    std::unordered_map<std::string, std::size_t> byKey_;
    std::vector<TextureProblem> problems_;
    std::vector<std::string> meshes_;
    std::size_t references_ = 0;
    std::size_t emptySlots_ = 0;
};

}  // namespace morv
