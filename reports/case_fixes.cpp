/*
 * Turns the tallied case mismatches into a map from each spelling to its replacement, keeping the
 * separator style of each spelling.
 */
#include "reports/case_fixes.h"

namespace morv {

std::string fixedSpelling(std::string_view reference, std::string_view belowRoot) {
    // With reference "tex\a.dds" and belowRoot "Tex/A.dds" the result is "Tex\A.dds".
    const std::size_t separatorAt = reference.find_first_of("/\\");
    const char separator = separatorAt == std::string_view::npos ? '/' : reference[separatorAt];
    std::string fixed(belowRoot);
    for (char& c : fixed)
        if (c == '/') c = separator;
    return fixed;
}

CaseFixes caseFixesOf(const TextureTally& tally) {
    CaseFixes fixes;
    for (const TextureProblem& problem : tally.problems()) {
        if (problem.lookup != TextureLookup::OtherCase) continue;
        if (problem.ambiguous()) {
            fixes.ambiguousReferences += problem.references.size();
            continue;
        }
        for (const std::size_t spelling : problem.spellings) {
            const std::string& name = tally.spellings()[spelling].name;
            // front() needs a non-empty belowRoot; emplace keeps the first entry if a spelling
            // comes up again.
            fixes.names.emplace(name, fixedSpelling(name, problem.match.belowRoot.front()));
        }
    }
    return fixes;
}

}  // namespace morv
