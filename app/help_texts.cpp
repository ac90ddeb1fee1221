/*
 * Puts together the help of the whole tool or of one command from fixed passages and the command
 * table, and returns it as text without printing it. helpAskedFor decides from the arguments which
 * help is wanted, if any. Both kinds build a command's section through partOf, so its forms,
 * description and options read the same in either. Option lines are laid out in columns from the
 * table's rules, so a changed option needs no edit here.
 */
#include "app/help_texts.h"

#include <algorithm>
#include <optional>

#include "app/command_table.h"
#include "model/ascii.h"

namespace morv {
namespace {

// The passages are joined as they stand: each ends its own last line, and those that follow
// another passage begin with a newline, which makes the blank line between them.
constexpr std::string_view introduction =
    "morvMaterials moves the material assignments of mesh files (.staticMesh,\n"
    ".bundledMesh, .skinnedMesh) out into an editable text and back: for every\n"
    "material its shader, technique, type and texture paths. Nothing else in a\n"
    "mesh changes.\n"
    "\n"
    "Usage: morvMaterials COMMAND ARGUMENTS...\n"
    "       morvMaterials PATH...           (drag and drop, see below)\n"
    "       morvMaterials COMMAND --help    (the help of one command)\n";

constexpr std::string_view singleFileHeading =
    "\n"
    "One mesh at a time (exit status 255, that is -1, when done; 254, that is -2,\n"
    "when it failed):\n";

constexpr std::string_view manyMeshesHeading =
    "\n"
    "Many meshes: each PATH is a mesh file or a folder, searched with the folders\n"
    "below it however deep (exit status 0 done, 1 a mesh failed, a text was kept\n"
    "or nothing matched, 2 an unusable command line; an unknown option is refused\n"
    "before anything is done). A low limit of open files slows a run down; below\n"
    "what one mesh needs the run is refused at its start (1). Zip archives are\n"
    "read only: the commands that write refuse one (2):\n";

constexpr std::string_view versionHelp =
    "\n"
    "  --version          print the version (exit status 0)\n"
    "  --help, -h, /?     print this help (exit status 0)\n";

constexpr std::string_view textsAndDropping =
    "\n"
    "The text of a mesh, for the commands on many meshes, is the file beside it\n"
    "named after the whole mesh file name plus .txt: crate.staticMesh goes with\n"
    "crate.staticMesh.txt.\n"
    "\n"
    "Drag and drop: when no argument begins with - and every argument is an\n"
    "existing file or folder, a text named after its mesh beside it\n"
    "(crate.staticMesh.txt) is applied to it (as -applyMaterials does) and the\n"
    "mesh not exported again, any other mesh gets its text beside it (as\n"
    "-getMaterials writes it, an edited text kept), and a folder gets the texts\n"
    "of all its meshes; anything else is passed over. One \"Drop summary\" line\n"
    "ends it; exit status 0 unless a mesh failed (1).\n"
    "On Windows a window opened for the tool alone waits for a key at the end.\n";

#if defined(_WIN32)
// The zip holds the README beside the program; Windows has no manual pages.
constexpr std::string_view readMore =
    "\n"
    "More: README.md beside morvMaterials.exe (the everyday recipes, the exit\n"
    "statuses, and where to read about the text format, how files are\n"
    "protected, and Windows).\n";
#else
constexpr std::string_view readMore =
    "\n"
    "More: man morvMaterials, and the README (the text format, how files are\n"
    "protected, Windows).\n";
#endif

// "/?" is left out because helpAskedFor takes it as the first word only, not after a command.
bool isHelpWord(std::string_view word) {
    return equalsIgnoringAsciiCase(word, "--help") || equalsIgnoringAsciiCase(word, "-h");
}

// "--help" or "-h" anywhere before "--".
bool asksForHelp(std::span<char* const> words) {
    for (const char* word : words) {
        // Words after "--" are paths, so a file named --help can still be given there.
        if (std::string_view(word) == "--") return false;
        if (isHelpWord(word)) return true;
    }
    return false;
}

// The end of the options, told after a command's own.
constexpr std::string_view endOfOptions =
    "      --                 the end of the options: a PATH after it may begin\n"
    "                         with a dash\n";

// Both are counted in characters from the start of the line. endOfOptions is spaced by hand to the
// same columns, so a change here needs one there.
constexpr std::size_t labelColumn = 6;
constexpr std::size_t helpColumn = 25;

// "-j N, --jobs N", "-f, --force", "--texts DIR": the option's first short
// name and its long name, each with its value.
std::string labelOf(const OptionRule& rule) {
    std::string label;
    const auto withValue = [&rule, &label](std::string_view name) {
        label.append(name);
        if (rule.takesValue()) label.append(" ").append(rule.valueName);
    };
    // The name is a view of a temporary string that lives until the call ends; withValue copies it
    // into the label before then.
    if (!rule.shortNames.empty()) withValue(std::string("-") + rule.shortNames[0]);
    if (!rule.shortNames.empty() && !rule.longName.empty()) label += ", ";
    if (!rule.longName.empty()) withValue(std::string("--").append(rule.longName));
    return label;
}

// Each option a line of the help, its label in one column and its help
// from the next, further lines of its help under the first.
std::string optionLines(std::span<const OptionRule> rules) {
    std::string lines;
    for (const OptionRule& rule : rules) {
        if (rule.shortNames.empty() && rule.longName.empty()) continue;  // not an option of this command
        std::string line(labelColumn, ' ');
        line += labelOf(rule);
        // "-j N, --jobs N" is 14 characters, so the line is 20 long and is padded to 25. A label
        // of more than 18 characters pushes its help to the right by one space after the label,
        // while further lines still start at column 25.
        line.resize(std::max(helpColumn, line.size() + 1), ' ');
        std::string_view help = rule.help;
        // The line's newline is added in this loop, so an option needs some help text, or the next
        // option would run on in the same line.
        for (bool first = true; !help.empty(); first = false) {
            const std::size_t end = help.find('\n');
            if (!first) line.append(helpColumn, ' ');
            line.append(help.substr(0, end)).append("\n");
            // Drops the piece just written together with its newline. For "a\nb" the first pass
            // removes two characters and the second the rest; a newline at the very end adds no
            // empty line.
            help.remove_prefix(end == std::string_view::npos ? help.size() : end + 1);
        }
        lines += line;
    }
    return lines;
}

// A command's part of the help: its forms, what it does and its options.
std::string partOf(const Command& command) {
    std::string part;
    for (const std::string_view form : command.synopsis)
        part.append("  ").append(command.word).append(" ").append(form).append("\n");
    // Appended without a newline of its own, so the table's text has to end its last line itself.
    part += command.about;
    part += optionLines(command.options);
    // The single-file commands get no such line, since they take a word beginning with a dash as a
    // path.
    if (command.family == CommandFamily::ManyMeshes) part += endOfOptions;
    return part;
}

std::string fullHelp() {
    std::string help(introduction);
    std::optional<CommandFamily> family;
    for (const Command& command : commandTable()) {
        // The empty optional differs from any family, so the first command gets a heading. A
        // heading appears at each change of family, so the table must keep a family's commands
        // together for it to be told once.
        if (command.family != family)
            help += command.family == CommandFamily::SingleFile ? singleFileHeading : manyMeshesHeading;
        family = command.family;
        help += partOf(command);
    }
    for (const std::string_view part : {versionHelp, textsAndDropping, readMore}) help += part;
    return help;
}

std::string helpOf(const Command& command) {
    std::string help = "Usage:\n";
    help += partOf(command);
    help += command.ownStatuses;
    help += readMore;
    return help;
}

}  // namespace

std::vector<std::string_view> commandWords() {
    std::vector<std::string_view> words;
    for (const Command& command : commandTable()) words.push_back(command.word);
    words.push_back("--help");
    words.push_back("--version");
    return words;
}

std::optional<std::string> helpAskedFor(std::span<char* const> arguments) {
    if (arguments.empty()) return std::nullopt;
    const std::string_view first = arguments[0];
    // The words for the whole help are tried before the table is searched. A first word that is
    // neither leaves the result empty, and the caller goes on with the command line.
    if (isHelpWord(first) || first == "/?") return fullHelp();
    const Command* command = commandNamed(first);
    if (!command) return std::nullopt;
    const std::span<char* const> words = arguments.subspan(1);
    // A single-file command followed by two words keeps both as paths, even when one of them is
    // --help; help needs that word to stand alone.
    const bool asked =
        command->family == CommandFamily::SingleFile ? words.size() == 1 && isHelpWord(words[0]) : asksForHelp(words);
    if (!asked) return std::nullopt;
    return helpOf(*command);
}

}  // namespace morv
