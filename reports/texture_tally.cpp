/*
 * Counting happens in two stages: MeshTextures::add looks up one mesh's names and stores just the
 * problems, then TextureTally::addMesh merges them into shared tables, from spelling to problem to
 * reference. The tables point at each other by position in vectors that only grow, so a position
 * stays valid when a vector reallocates. counts() works out the totals from these tables and the
 * index, so it belongs after the last mesh.
 */
#include "reports/texture_tally.h"

#include <limits>
#include <new>

namespace morv {

void MeshTextures::add(const TextureIndex& index, TexturePlace place, std::string_view name,
                       TextureIndex::LookupScratch& scratch) {
    if (name.empty()) {
        ++emptySlots;
        return;
    }
    ++references;
    const TextureHit hit = index.find(name, scratch);
    if (hit.lookup == TextureLookup::Found) return;
    if (names.size() > std::numeric_limits<std::uint32_t>::max() - name.size()) throw std::bad_alloc();
    // nameAt is the length of names before this name is appended, so the push comes first: after
    // one stored name of 5 bytes, the next starts at 5.
    problems.push_back({place, hit, static_cast<std::uint32_t>(names.size()), static_cast<std::uint32_t>(name.size())});
    names.append(name);
}

std::size_t TextureTally::problemOf(std::string_view name, const TextureHit& hit) {
    const std::size_t next = problems_.size();
    const std::size_t problem = hit.lookup == TextureLookup::OtherCase
                                    ? byRealFile_.try_emplace(hit.realFile, next).first->second
                                    : byKey_.try_emplace(realFileKey(name), next).first->second;
    // try_emplace returns the position already stored for a known file, so getting next back means
    // the file is new: with 3 problems, next is 3 and a known file gives 0 to 2.
    if (problem == next) {
        TextureProblem& added = problems_.emplace_back();
        added.lookup = hit.lookup;
        if (hit.lookup == TextureLookup::OtherCase) added.match = index_.otherCaseFiles(hit.realFile);
        // Set last, because the assignment above replaces match as a whole.
        added.match.lookup = hit.lookup;
    }
    return problem;
}

std::size_t TextureTally::spellingOf(std::string_view name, const TextureHit& hit) {
    const auto [known, isNew] = bySpelling_.try_emplace(std::string(name), spellings_.size());
    if (!isNew) return known->second;
    TextureSpelling& spelling = spellings_.emplace_back();
    spelling.name = name;
    spelling.lookup = hit.lookup;
    // problemOf may grow problems_ but leaves spellings_ alone, so the reference spelling stays
    // valid across the call.
    spelling.problem = problemOf(name, hit);
    problems_[spelling.problem].spellings.push_back(known->second);
    return known->second;
}

void TextureTally::addMesh(std::string& meshPath, const MeshTextures& textures) {
    references_ += textures.references;
    emptySlots_ += textures.emptySlots;
    if (textures.problems.empty()) return;
    meshes_.push_back(std::move(meshPath));
    const std::size_t mesh = meshes_.size() - 1;
    for (const LookedUpTexture& texture : textures.problems) {
        const std::size_t spelling = spellingOf(textures.nameOf(texture), texture.hit);
        TextureProblem& problem = problems_[spellings_[spelling].problem];
        // Meshes are added one after another, so looking at the last reference is enough: a mesh
        // naming this file three times counts once.
        if (problem.references.empty() || problem.references.back().mesh != mesh) ++problem.meshes;
        problem.references.push_back({mesh, spelling, texture.place});
    }
}

TextureCounts TextureTally::counts() const {
    TextureCounts counts;
    counts.references = references_;
    counts.emptySlots = emptySlots_;
    const std::size_t indexFiles = index_.referencedFiles();  // each once, a problem or not
    counts.paths = indexFiles + byKey_.size();
    // A file named both exactly and in another case counts as a mismatch, not as found. With 10
    // index files referenced, 2 of them mismatched, and 3 paths in byKey_, paths is 13 and found
    // is 8.
    counts.found = indexFiles - byRealFile_.size();
    for (const TextureProblem& problem : problems_) {
        switch (problem.lookup) {
        case TextureLookup::Found: break;
        case TextureLookup::OtherCase: ++counts.caseMismatches; break;
        case TextureLookup::Missing: ++counts.missing; break;
        case TextureLookup::OutsideRoots: ++counts.outside; break;
        }
    }
    return counts;
}

}  // namespace morv
