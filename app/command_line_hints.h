// Hints on standard error for a command line the tool cannot use as typed.
// They never change standard output or the exit status: scripts match the
// usage text and its status byte for byte.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace morv {

// The command word nearest to word (ASCII letters compared without regard to
// case, by the edit distance that counts an insertion, a deletion, a changed
// letter and two letters swapped as one edit each), when word begins with
// '-', is no command word itself and is at most two edits from one; the
// first in the help's order where two are as near.
std::optional<std::string_view> nearestCommandWord(std::string_view word);

// After the usage text: when argument names no command but is near one,
// prints "morvMaterials: unknown command "WORD"; did you mean "NEAREST"?
// (morvMaterials --help lists every command)" on standard error.
void hintAtMistypedCommand(std::string_view argument);

// On Windows, where a program splits its own command line and a backslash
// before a quote keeps the quote ("D:\My Mods\" runs on into the next
// words), an argument holding a quote before a blank, or ending in one, is
// the sign of it: prints once, on standard error, "morvMaterials: a backslash
// before a closing quote keeps the quote on Windows: end the folder without
// \ or write \\". No path on Windows can hold a quote. Elsewhere nothing.
void hintAtKeptQuotes(std::span<char* const> arguments);

}  // namespace morv
