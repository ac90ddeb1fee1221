/*
 * Guesses which command a mistyped word was meant to be, and notices arguments that a backslash
 * before a closing quote has run together. The guess compares the word with the command words by
 * edit distance, ASCII letter case ignored, and keeps the nearest within two edits. Both hints
 * print at most one detail line and return nothing, so a caller's exit status cannot depend on
 * them.
 */
#include "app/command_line_hints.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/help_texts.h"
#include "messages/console.h"
#include "messages/printable_name.h"
#include "model/ascii.h"

namespace morv {
namespace {

// Farther than this, a word is not taken for a slip of the fingers.
constexpr std::size_t nearEnough = 2;

bool sameLetter(char a, char b) {
    return asciiLower(static_cast<unsigned char>(a)) == asciiLower(static_cast<unsigned char>(b));
}

// Insertions, deletions, changed letters and swaps of two neighbours, one
// edit each (the optimal string alignment distance).
std::size_t editDistance(std::string_view a, std::string_view b) {
    const std::size_t columns = b.size() + 1;
    std::vector<std::size_t> d((a.size() + 1) * columns);
    // Cell (i, j) holds the edits that turn the first i letters of a into the first j of b; the
    // first row and column are the lengths themselves.
    auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * columns + j]; };
    for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
    for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = sameLetter(a[i - 1], b[j - 1]) ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
            // A swap looks two letters back on both sides, hence i > 1 and j > 1. It makes
            // "-listMatreials" one edit from "-listMaterials", not two changed letters.
            if (i > 1 && j > 1 && sameLetter(a[i - 1], b[j - 2]) && sameLetter(a[i - 2], b[j - 1]))
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    return at(a.size(), b.size());
}

}  // namespace

std::optional<std::string_view> nearestCommandWord(std::string_view word) {
    if (word.empty() || word.front() != '-') return std::nullopt;
    std::optional<std::string_view> nearest;
    // Starting at 3 with a strict < admits distances up to 2 and keeps the earlier command on a
    // tie.
    std::size_t nearestDistance = nearEnough + 1;
    for (const std::string_view command : commandWords()) {
        // A word that differs from every command by its length alone is far.
        const std::size_t lengths =
            word.size() > command.size() ? word.size() - command.size() : command.size() - word.size();
        // The distance is at least the difference in length, so this skip loses no match and saves
        // filling the table.
        if (lengths > nearEnough) continue;
        const std::size_t distance = editDistance(word, command);
        if (distance == 0) return std::nullopt;
        if (distance < nearestDistance) {
            nearest = command;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void hintAtMistypedCommand(std::string_view argument) {
    const std::optional<std::string_view> nearest = nearestCommandWord(argument);
    if (!nearest) return;
    commandLineDetailMessage("unknown command " + quoted(argument) + "; did you mean " + quoted(*nearest) +
                             "? (morvMaterials --help lists every command)");
}

void hintAtKeptQuotes([[maybe_unused]] std::span<char* const> arguments) {
#if defined(_WIN32)
    for (const std::string_view argument : arguments) {
        // Typed as "D:\My Mods\" -q, the argument arrives as D:\My Mods" -q, a quote before a
        // blank.
        if (argument.find("\" ") != std::string_view::npos || argument.ends_with('"')) {
            commandLineDetailMessage(
                "a backslash before a closing quote keeps the quote on Windows: end the folder without \\ or write "
                "\\\\");
            return;
        }
    }
#endif
}

}  // namespace morv
