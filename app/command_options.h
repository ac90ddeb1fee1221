// The options of each command made for scripts, each with its line of help,
// in the order the help tells them. The command table (command_table.h)
// gives each command its list; the readers of the command lines
// (command_lines.h) find an option given by its place in that list.
#pragma once

#include <array>
#include <cstddef>

#include "app/command_line_options.h"

namespace morv::options {

// An option of the other batch command: no names, so that it is refused as
// unknown, and no help.
inline constexpr OptionRule notAnOption{};

// Either letter of "jJ" matches, so -j and -J are the same option. The range in the help is only
// text: the check uses maxThreadCount, and the two have to be changed together.
inline constexpr OptionRule batchJobs{"jJ", "jobs", "N", "work on N threads (1 to 256; default one per core)\n"};
// The empty third field makes this a flag; a value given to it ("--quiet=x") is refused.
inline constexpr OptionRule batchQuiet{"q", "quiet", "",
                                       "print only the meshes not done (failed, or an edited\n"
                                       "text kept) and the summary\n"};
// With no short names no single letter can reach it, so --texts is its only form.
inline constexpr OptionRule texts{"", "texts", "DIR",
                                  "the texts live under DIR, mirroring the paths below\n"
                                  "each folder given, not beside the meshes; two\n"
                                  "meshes that would share a text refuse the run\n"};
// The same names as batchJobs with a shorter help, for the lists outside the batch pair.
inline constexpr OptionRule jobs{"jJ", "jobs", "N", "work on N threads\n"};
inline constexpr OptionRule quiet{"q", "quiet", "", "print only the failed meshes and the summary\n"};
// A flag of its own, but readBackupRequest refuses it unless --backup is given too.
inline constexpr OptionRule backupAppend{"", "backup-append", "", "add to a DIR that holds an earlier run's backup\n"};

// -applyMaterial and -checkMaterial, which take it before their paths
// (-checkMaterial also after them), read apart from their paths.
inline constexpr std::array<OptionRule, 1> applyMaterial{{
    {"", "strict", "",
     "refuse TEXT for any line not read as written (see\n"
     "-applyMaterials --strict)\n"},
}};
// These one-entry lists do not drive the reading: twoPathsOf compares with the literal "--strict",
// so a new name here would not be accepted by itself.
inline constexpr std::array<OptionRule, 1> checkMaterial{{
    {"", "strict", "",
     "it fits only when read as -applyMaterials --strict\n"
     "reads it\n"},
}};

// -getMaterials and -applyMaterials: both commands' options at the same places.
enum Batch : std::size_t { Force, DryRun, Strict, Backup, BackupAppend, Jobs, Quiet, Texts, BatchCount };
// The entries stand in the order of Batch, and the readers find an option by that position. The
// four fillers keep Jobs at 5, Quiet at 6 and Texts at 7, as in applyMaterials. Leaving out an
// entry still compiles: those after it move up one place and an empty rule fills the end.
inline constexpr std::array<OptionRule, BatchCount> getMaterials{{
    {"f", "force", "", "replace such texts too\n"},
    notAnOption,
    notAnOption,
    notAnOption,
    notAnOption,
    batchJobs,
    batchQuiet,
    texts,
}};
// Force is the filler here, so -f and --force are refused as unknown; the other seven places hold
// real options.
inline constexpr std::array<OptionRule, BatchCount> applyMaterials{{
    notAnOption,
    {"n", "dry-run", "", "list what each text would change; write nothing\n"},
    {"", "strict", "",
     "fail the mesh, writing nothing, for any such line,\n"
     "a material without its Technique: or Type: line,\n"
     "or a texture count that differs from the mesh's\n"},
    {"", "backup", "DIR",
     "keep the old bytes of every mesh replaced in DIR\n"
     "(see -restoreMeshes)\n"},
    {"", "backup-append", "",
     "add to a DIR that holds an earlier run's backup,\n"
     "keeping its older copies\n"},
    batchJobs,
    batchQuiet,
    texts,
}};

// Each enumerator is the place of its option in replaceNames, and ReplaceCount, being last, is the
// size of the array. The enum is unscoped so that its values pass as std::size_t without a cast;
// the prefix keeps them apart from the other enums in this namespace.
enum Replace : std::size_t {
    ReplacePath,
    ReplaceWhole,
    ReplaceIgnoreCase,
    ReplaceIn,
    ReplaceRules,
    ReplaceDryRun,
    ReplaceJobs,
    ReplaceQuiet,
    ReplaceBackup,
    ReplaceBackupAppend,
    ReplaceCount
};
// One entry for each enumerator of Replace, in its order: jobs is at 6, quiet at 7, backup at 8
// and backupAppend at 9. An option added here needs its enumerator at the same place. The default
// named for FIELDS is help text; the value itself comes from the options struct when --in is
// absent.
inline constexpr std::array<OptionRule, ReplaceCount> replaceNames{{
    {"", "path", "",
     "FROM is a path prefix: it matches a name that\n"
     "begins with it, up to a separator or the end,\n"
     "compared as the game compares paths (\\ and / one\n"
     "separator, letter case folded); the rest of the\n"
     "name keeps its bytes\n"},
    {"", "whole", "", "match only a whole name\n"},
    {"", "ignore-case", "",
     "compare without regard to letter case (Unicode\n"
     "case folding; names not in UTF-8: ASCII letters)\n"},
    {"", "in", "FIELDS",
     "where to replace: texture, shader, technique,\n"
     "comma-separated (default texture)\n"},
    {"", "rules", "FILE", "one FROM<TAB>TO rule a line, applied in order\n"},
    {"n", "dry-run", "",
     "list what would change ([would change] PATH);\n"
     "write nothing\n"},
    jobs,
    quiet,
    {"", "backup", "DIR", "keep the old bytes of every mesh replaced in DIR\n"},
    backupAppend,
}};

// The order differs from Replace (RestoreJobs is 4, ReplaceJobs is 6), so the enums cannot stand
// in for each other.
enum Restore : std::size_t {
    RestoreForce,
    RestoreDryRun,
    RestoreBackup,
    RestoreBackupAppend,
    RestoreJobs,
    RestoreQuiet,
    RestoreCount
};
// Quiet and the backup options are written out because their help differs from the shared ones:
// the folder is DIR2 here, apart from the DIR being restored.
inline constexpr std::array<OptionRule, RestoreCount> restoreMeshes{{
    {"f", "force", "", "restore meshes changed since too\n"},
    {"n", "dry-run", "", "list what would be restored; write nothing\n"},
    {"", "backup", "DIR2", "keep the bytes replaced by the restore in DIR2\n"},
    {"", "backup-append", "", "add to a DIR2 that holds an earlier run's backup\n"},
    jobs,
    {"q", "quiet", "", "print only the meshes not done and the summary\n"},
}};

// Shared by the two report commands; their readers refuse it when the format in effect is not CSV.
inline constexpr OptionRule csvBom{"", "bom", "", "begin the CSV with a UTF-8 byte-order mark\n"};

enum List : std::size_t { ListFormat, ListBom, ListJobs, ListCount };
// The help names csv as the default, but an absent --format leaves the options struct as it was,
// so the default is set there.
inline constexpr std::array<OptionRule, ListCount> listMaterials{{
    {"", "format", "FORMAT", "csv (the default), jsonl or html\n"},
    csvBom,
    jobs,
}};

// CheckRoot is the one option here whose repeats add up; for the others with a value the last one
// given counts.
enum Check : std::size_t {
    CheckRoot,
    CheckFormat,
    CheckBom,
    CheckFixCase,
    CheckDryRun,
    CheckQuiet,
    CheckBackup,
    CheckBackupAppend,
    CheckJobs,
    CheckCount
};
// The entries follow Check, with jobs last at 8. "(--fix-case)" before a help text marks an option
// that readTextureCheckOptions refuses without --fix-case; the text itself enforces nothing.
inline constexpr std::array<OptionRule, CheckCount> checkTextures{{
    {"", "root", "DIR",
     "a folder, or a .zip archive, the texture paths are\n"
     "relative to (a PATH may be an archive too)\n"},
    {"", "format", "FORMAT",
     "text (the default), or csv or jsonl: a row for\n"
     "every reference (status,path,found_as,mesh,geom,\n"
     "lod,material,index); or html: one page with a\n"
     "problem a row, filters and a search\n"},
    csvBom,
    {"", "fix-case", "",
     "first rewrite each path found only in another letter\n"
     "case to the spelling on disk, in the meshes (as\n"
     "-replaceNames does; ambiguous ones are left), then\n"
     "report what is left\n"},
    {"n", "dry-run", "", "(--fix-case) list what would be fixed; write nothing\n"},
    {"q", "quiet", "",
     "(--fix-case) print only the failed meshes, the\n"
     "summary and what is left\n"},
    {"", "backup", "DIR",
     "(--fix-case) keep the old bytes of every mesh fixed\n"
     "in DIR\n"},
    {"", "backup-append", "",
     "(--fix-case) add to a DIR that holds an earlier\n"
     "run's backup\n"},
    jobs,
}};

}  // namespace morv::options
