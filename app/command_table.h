// The one table of the tool's commands: for each its word, its options
// (each with its line of help), its usage and help, how an interrupt ends
// it, and the function that reads its command line into its typed options
// and runs it. The help (help_texts.h), the hint at a mistyped word, drops
// and the dispatch of a command line all read it; no other file spells a
// command word.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/command_line_options.h"
#include "safewrite/interrupt.h"

namespace morv {

enum class CommandId {
    GetMaterial,
    ApplyMaterial,
    CheckMaterial,
    GetMaterials,
    ApplyMaterials,
    ReplaceNames,
    RestoreMeshes,
    ListMaterials,
    CheckTextures,
};

// The single-file commands take their two paths as typed (a word beginning
// with a dash there is a path; only --strict is taken out, where its
// command takes it); the others read their options strictly
// (command_line_options.h).
enum class CommandFamily { SingleFile, ManyMeshes };

// A command line as typed: the command word, and the words after it.
struct CommandCall {
    std::string_view word;
    std::span<char* const> words;
};

struct Command {
    CommandId id;
    std::string_view word;  // matched without regard to ASCII letter case
    CommandFamily family;
    std::span<const OptionRule> options;  // in the order the help tells them
    // What follows the word in its usage line on standard error, and in its
    // help (where a path is PATH): one or two forms.
    std::span<const std::string_view> usage;
    std::span<const std::string_view> synopsis;
    std::string_view about;         // what it does, lines of the help
    std::string_view ownStatuses;   // its exit statuses, told in its own help only
    interrupt::Response interrupt;  // installed before it runs
    // Reads the words after the command word into the command's typed
    // options and runs it: the exit status.
    int (*run)(const CommandCall& call);
};

// Every command, in the order of the help.
std::span<const Command> commandTable();

// The command word names (ASCII letter case ignored), if any.
const Command* commandNamed(std::string_view word);
const Command& commandOf(CommandId id);

// "usage: morvMaterials WORD FORM" (two forms joined by " or WORD "), the
// detail a command line without what the command needs gets.
std::string usageLine(const Command& command);

// The whole tool after its program name: help, drops, a command of the
// table, the version, or the usage text. The exit status.
int runCommandLine(std::span<char* const> arguments);

}  // namespace morv
