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
    bool ignoreCase = false;         // letter case folded by Unicode simple case folding (model/game_path.h)
    bool pathPrefix = false;         // from is a path prefix, compared as the game compares paths
    NameFields fields;

    // name after every rule, each applied to the result of the ones before:
    // - by default each occurrence of a rule's from, left to right and not
    //   overlapping, replaced by its to (ignoreCase: compared with letter
    //   case folded); with wholeNames only a name equal to from;
    // - with pathPrefix a name that begins with from as GamePathPrefix
    //   matches it: the bytes matched replaced by to without its trailing
    //   separators, the rest of the name (from the separator after the
    //   match on) kept byte for byte; when that to is empty the rest's first
    //   separator goes too ("textures/a.dds" with from "textures", to "" is
    //   "a.dds"). With wholeNames only a name that is from as a path
    //   (separators alike, case folded) becomes to.
    std::string applyTo(std::string_view name) const;
};

// Why a rule cannot be used, if it cannot: an empty from, or a NUL, CR or LF
// byte in from or to (no name that a material text carries holds one), or
// with pathPrefix a from that is nothing but separators. The text says where
// ("TO holds a line feed at byte 4"); empty when usable.
std::string ruleProblem(const ReplaceRule& rule, bool pathPrefix = false);

enum class RulesFileRead { Read, Unusable };

// Reads a rules file: one rule a line, FROM, a tab, TO; empty lines and
// lines beginning with '#' skipped; LF or CR LF line ends; a UTF-8 byte-order
// mark at its start passed over. Rules are appended in file order.
// Returns Unusable after a detail line on standard error naming the file
// and the line (the file cannot be read, a line without its tab or with a
// second one, an unusable rule (pathPrefix: as ruleProblem with it), no rule
// at all).
RulesFileRead readRulesFile(const char* path, bool pathPrefix, std::vector<ReplaceRule>& rules);

}  // namespace morv
