#include "app/help_texts.h"

#include <array>

#include "model/ascii.h"

namespace morv {
namespace {

struct CommandHelp {
    std::string_view word;
    std::string_view text;
    bool singleFile = false;
};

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

constexpr std::string_view getMaterialHelp =
    "  -getMaterial MESH TEXT\n"
    "      Write the materials of MESH to the text file TEXT (- is standard\n"
    "      output). An existing text is replaced; a mesh file never is.\n";

constexpr std::string_view applyMaterialHelp =
    "  -applyMaterial [--strict] MESH TEXT\n"
    "      Rewrite MESH with the names and types of TEXT (- is standard input),\n"
    "      after checking that TEXT has the structure of MESH.\n"
    "      --strict           refuse TEXT for any line not read as written (see\n"
    "                         -applyMaterials --strict)\n";

constexpr std::string_view checkMaterialHelp =
    "  -checkMaterial [--strict] MESH TEXT\n"
    "      Check that TEXT fits MESH and list what -applyMaterial would change;\n"
    "      nothing is written. Exit status 0 when it fits, 1 when it does not or\n"
    "      a file cannot be read, 2 when a path is missing.\n"
    "      --strict           it fits only when read as -applyMaterials --strict\n"
    "                         reads it\n";

constexpr std::string_view manyMeshesHeading =
    "\n"
    "Many meshes: each PATH is a mesh file or a folder, searched with the folders\n"
    "below it however deep (exit status 0 done, 1 a mesh failed, a text was kept\n"
    "or nothing matched, 2 an unusable command line; an unknown option is refused\n"
    "before anything is done). A low limit of open files slows a run down; below\n"
    "what one mesh needs the run is refused at its start (1). Zip archives are\n"
    "read only: the commands that write refuse one (2):\n";

constexpr std::string_view getMaterialsHelp =
    "  -getMaterials [-j N] [-q] [-f] [--texts DIR] [--] PATH...\n"
    "      Write the text of every mesh. A text that differs from what would be\n"
    "      written (an edit) is kept, and the mesh counts as not done. A PATH\n"
    "      may be a .zip archive, read in place: its texts go under --texts DIR\n"
    "      (needed then), at the member paths.\n"
    "      -f, --force        replace such texts too\n";

constexpr std::string_view applyMaterialsHelp =
    "  -applyMaterials [-j N] [-q] [-n] [--strict] [--texts DIR] [--backup DIR]\n"
    "                  [--] PATH...\n"
    "      Apply the text of every mesh that has one; a mesh the text would not\n"
    "      change is left alone. Meshes in folders without a text are passed over.\n"
    "      A line of a text that is passed over or read as best it can be (a\n"
    "      misspelt keyword, a type that is not a whole number, a line that\n"
    "      belongs to no material) is told on standard error with its number.\n"
    "      -n, --dry-run      list what each text would change; write nothing\n"
    "      --strict           fail the mesh, writing nothing, for any such line,\n"
    "                         a material without its Technique: or Type: line,\n"
    "                         or a texture count that differs from the mesh's\n"
    "      --backup DIR       keep the old bytes of every mesh replaced in DIR\n"
    "                         (see -restoreMeshes)\n"
    "      --backup-append    add to a DIR that holds an earlier run's backup,\n"
    "                         keeping its older copies\n";

constexpr std::string_view batchOptionsHelp =
    "      -j N, --jobs N     work on N threads (1 to 256; default one per core)\n"
    "      -q, --quiet        print only the meshes not done (failed, or an edited\n"
    "                         text kept) and the summary\n"
    "      --texts DIR        the texts live under DIR, mirroring the paths below\n"
    "                         each folder given, not beside the meshes; two\n"
    "                         meshes that would share a text refuse the run\n"
    "      --                 the end of the options: a PATH after it may begin\n"
    "                         with a dash\n";

constexpr std::string_view replaceNamesHelp =
    "  -replaceNames [options] FROM TO PATH...\n"
    "  -replaceNames [options] --rules FILE PATH...\n"
    "      Replace every FROM by TO in the names of every mesh, in the mesh\n"
    "      itself (no text is read or written); meshes where nothing matched\n"
    "      are left alone. Exit status 0 when a name changed, 1 when nothing\n"
    "      matched or a mesh failed, 2 for an unusable command line.\n"
    "      --path             FROM is a path prefix: it matches a name that\n"
    "                         begins with it, up to a separator or the end,\n"
    "                         compared as the game compares paths (\\ and / one\n"
    "                         separator, letter case folded); the rest of the\n"
    "                         name keeps its bytes\n"
    "      --whole            match only a whole name\n"
    "      --ignore-case      compare without regard to letter case (Unicode\n"
    "                         case folding; names not in UTF-8: ASCII letters)\n"
    "      --in FIELDS        where to replace: texture, shader, technique,\n"
    "                         comma-separated (default texture)\n"
    "      --rules FILE       one FROM<TAB>TO rule a line, applied in order\n"
    "      -n, --dry-run      list what would change ([would change] PATH);\n"
    "                         write nothing\n"
    "      -j N, --jobs N     work on N threads\n"
    "      -q, --quiet        print only the failed meshes and the summary\n"
    "      --backup DIR       keep the old bytes of every mesh replaced in DIR\n"
    "      --backup-append    add to a DIR that holds an earlier run's backup\n";

constexpr std::string_view restoreMeshesHelp =
    "  -restoreMeshes [-j N] [-q] [-n] [-f] [--backup DIR2] [--] DIR\n"
    "      Put back every mesh a --backup DIR kept, in the order of DIR's\n"
    "      manifest (morvMaterials-backup.tsv), run from the folder the backed-up\n"
    "      command ran in. A mesh changed since that run is kept as it is, one\n"
    "      that holds its old bytes already is left alone. Exit status as for\n"
    "      many meshes; a mesh kept counts as not done.\n"
    "      -f, --force        restore meshes changed since too\n"
    "      -n, --dry-run      list what would be restored; write nothing\n"
    "      --backup DIR2      keep the bytes replaced by the restore in DIR2\n"
    "      -j N, -q, --       as for the commands on many meshes\n";

constexpr std::string_view listMaterialsHelp =
    "  -listMaterials [--format csv|jsonl|html] [--bom] [-j N] PATH...\n"
    "      Print every material of every mesh to standard output, in the order\n"
    "      of the walk: CSV (mesh,geom,lod,material,field,index,value), one\n"
    "      JSON object a material, or one HTML page to open in a browser (the\n"
    "      meshes as a tree, a search, the shaders, techniques and textures\n"
    "      used). Writes no file. A PATH may be a .zip archive, read in place:\n"
    "      its meshes are named ARCHIVE/member/path.\n"
    "      --format FORMAT    csv (the default), jsonl or html\n"
    "      --bom              begin the CSV with a UTF-8 byte-order mark\n"
    "      -j N, --jobs N     work on N threads\n";

constexpr std::string_view checkTexturesHelp =
    "  -checkTextures --root DIR [--root DIR]... [--format F] [--bom] [-j N] PATH...\n"
    "  -checkTextures --fix-case [-n] [-q] --root DIR [--root DIR]... [-j N] PATH...\n"
    "      Look every texture path of every mesh up under the roots, in order:\n"
    "      report each file found under no root, and each found only in another\n"
    "      letter case (which works on Windows, not on Linux), once with all its\n"
    "      spellings (\\ and / alike, case folded). Writes no file.\n"
    "      --root DIR         a folder, or a .zip archive, the texture paths are\n"
    "                         relative to (a PATH may be an archive too)\n"
    "      --format FORMAT    text (the default), or csv or jsonl: a row for\n"
    "                         every reference (status,path,found_as,mesh,geom,\n"
    "                         lod,material,index); or html: one page with a\n"
    "                         problem a row, filters and a search\n"
    "      --bom              begin the CSV with a UTF-8 byte-order mark\n"
    "      --fix-case         first rewrite each path found only in another letter\n"
    "                         case to the spelling on disk, in the meshes (as\n"
    "                         -replaceNames does; ambiguous ones are left), then\n"
    "                         report what is left\n"
    "      -n, --dry-run      (--fix-case) list what would be fixed; write nothing\n"
    "      -q, --quiet        (--fix-case) print only the failed meshes, the\n"
    "                         summary and what is left\n"
    "      -j N, --jobs N     work on N threads\n";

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

constexpr std::array<CommandHelp, 9> commandHelps{{
    {"-getMaterial", getMaterialHelp, true},
    {"-applyMaterial", applyMaterialHelp, true},
    {"-checkMaterial", checkMaterialHelp, true},
    {"-getMaterials", getMaterialsHelp},
    {"-applyMaterials", applyMaterialsHelp},
    {"-replaceNames", replaceNamesHelp},
    {"-restoreMeshes", restoreMeshesHelp},
    {"-listMaterials", listMaterialsHelp},
    {"-checkTextures", checkTexturesHelp},
}};

bool isHelpWord(std::string_view word) {
    return equalsIgnoringAsciiCase(word, "--help") || equalsIgnoringAsciiCase(word, "-h");
}

// "--help" or "-h" anywhere before "--".
bool asksForHelp(std::span<char* const> words) {
    for (const char* word : words) {
        if (std::string_view(word) == "--") return false;
        if (isHelpWord(word)) return true;
    }
    return false;
}

const CommandHelp* commandNamed(std::string_view word) {
    for (const CommandHelp& command : commandHelps) {
        if (equalsIgnoringAsciiCase(word, command.word)) return &command;
    }
    return nullptr;
}

std::string fullHelp() {
    std::string help;
    for (const std::string_view part :
         {introduction, singleFileHeading, getMaterialHelp, applyMaterialHelp, checkMaterialHelp, manyMeshesHeading,
          getMaterialsHelp, applyMaterialsHelp, std::string_view("  Options of both:\n"), batchOptionsHelp,
          replaceNamesHelp, restoreMeshesHelp, listMaterialsHelp, checkTexturesHelp, versionHelp, textsAndDropping,
          readMore})
        help += part;
    return help;
}

std::string helpOf(const CommandHelp& command) {
    std::string help = "Usage:\n";
    help += command.text;
    const std::string_view word = command.word;
    if (word == "-getMaterials" || word == "-applyMaterials") {
        help += "  Options:\n";
        help += batchOptionsHelp;
        help +=
            "  Exit status 0 when no mesh failed and no text was kept, 1 otherwise (or\n"
            "  when no mesh was found), 2 for an unusable command line.\n";
    } else if (word == "-getMaterial" || word == "-applyMaterial") {
        help += "  Exit status 255 (-1) when done, 254 (-2) when it failed.\n";
    } else if (word == "-listMaterials") {
        help += "  Exit status 0 when every mesh was read, 1 otherwise, 2 for an unusable\n  command line.\n";
    } else if (word == "-checkTextures") {
        help +=
            "  Exit status 0 when every mesh was read (and every texture found exactly),\n"
            "  1 otherwise, 2 for an unusable command line.\n";
    }
    help += readMore;
    return help;
}

}  // namespace

std::vector<std::string_view> commandWords() {
    std::vector<std::string_view> words;
    for (const CommandHelp& command : commandHelps) words.push_back(command.word);
    words.push_back("--help");
    words.push_back("--version");
    return words;
}

std::optional<std::string> helpAskedFor(std::span<char* const> arguments) {
    if (arguments.empty()) return std::nullopt;
    const std::string_view first = arguments[0];
    if (isHelpWord(first) || first == "/?") return fullHelp();
    const CommandHelp* command = commandNamed(first);
    if (!command) return std::nullopt;
    const std::span<char* const> words = arguments.subspan(1);
    const bool asked = command->singleFile ? words.size() == 1 && isHelpWord(words[0]) : asksForHelp(words);
    if (!asked) return std::nullopt;
    return helpOf(*command);
}

}  // namespace morv
