// The edit of -replaceNames: literal replacements of byte strings in the
// names of chosen fields, each rule applied to the result of the ones before.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morv {

struct ReplaceRule {
    std::string from;  // never empty
    std::string to;
};

// The fields whose names a replacement edits.
struct NameFields {
    bool textures = true;
    bool shaders = false;
    bool techniques = false;
};

struct NameReplacement {
    std::vector<ReplaceRule> rules;  // in the order they apply
    bool wholeNames = false;         // a rule matches only a whole name
    bool ignoreCase = false;         // 'A'-'Z' match 'a'-'z', as Windows compares paths
    NameFields fields;

    // name after every rule: each occurrence of a rule's from, left to right
    // and not overlapping, replaced by its to (with wholeNames only a name
    // equal to from).
    std::string applyTo(std::string_view name) const;
};

// Why a rule cannot be used, if it cannot: an empty from, or a NUL, CR or LF
// byte in from or to (no name that a material text carries holds one). The
// text says where ("TO holds a line feed at byte 4"); empty when usable.
std::string ruleProblem(const ReplaceRule& rule);

enum class RulesFileRead { Read, Unusable };

// Reads a rules file: one rule a line, FROM, a tab, TO; empty lines and
// lines beginning with '#' skipped; LF or CR LF line ends; a UTF-8 byte-order
// mark at its start passed over. Rules are appended in file order.
// Returns Unusable after a detail line on standard error naming the file
// and the line (the file cannot be read, a line without its tab or with a
// second one, an unusable rule, no rule at all).
RulesFileRead readRulesFile(const char* path, std::vector<ReplaceRule>& rules);

}  // namespace morv
