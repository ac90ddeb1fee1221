#include "reports/texture_tally.h"

namespace morv {

std::size_t TextureTally::spellingOf(std::string_view name) {
    const auto [known, isNew] = bySpelling_.try_emplace(std::string(name), spellings_.size());
    if (!isNew) return known->second;
    TextureSpelling& spelling = spellings_.emplace_back();
    spelling.name = name;
    TextureMatch match = index_.find(name);
    spelling.lookup = match.lookup;
    const auto path = byKey_.try_emplace(realFileKey(name), noProblem).first;
    if (spelling.lookup == TextureLookup::Found) return known->second;
    if (path->second == noProblem) {
        path->second = problems_.size();
        TextureProblem& problem = problems_.emplace_back();
        problem.lookup = match.lookup;
        problem.match = std::move(match);
    }
    spelling.problem = path->second;
    problems_[path->second].spellings.push_back(known->second);
    return known->second;
}

void TextureTally::addMesh(const std::string& meshPath, const std::vector<NamedTexture>& textures) {
    references_ += textures.size();
    bool listed = false;  // meshPath is in meshes_
    for (const NamedTexture& texture : textures) {
        const std::size_t spelling = spellingOf(texture.name);
        if (spellings_[spelling].lookup == TextureLookup::Found) continue;
        if (!listed) {
            meshes_.push_back(meshPath);
            listed = true;
        }
        const std::size_t mesh = meshes_.size() - 1;
        TextureProblem& problem = problems_[spellings_[spelling].problem];
        if (problem.references.empty() || problem.references.back().mesh != mesh) ++problem.meshes;
        problem.references.push_back({mesh, spelling, texture.place});
    }
}

TextureCounts TextureTally::counts() const {
    TextureCounts counts;
    counts.references = references_;
    counts.paths = byKey_.size();
    counts.found = byKey_.size() - problems_.size();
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
