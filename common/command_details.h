// The detail lines on standard error of the commands (printed with
// detailMessage; see messages/detail_texts.h). A line number of 0 means the
// place has no line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "materialtext/text_rules.h"
#include "platform/io_failure.h"

namespace morv::detail {

// An export whose material path names a mesh file.
std::string wouldOverwriteMesh();
// An export whose material path cannot be looked at (reason: the system's):
// a mesh may stand there, so nothing is written.
std::string materialFileNotLookedAt(std::string_view reason);
// An export to "-" when standard output was closed as the tool started.
inline constexpr const char standardOutputClosed[] =
    "standard output was closed when the tool started; nothing was written";

// The structure of the text differs from the mesh's. geom, level and
// material count from 0; line is where that node or level starts in the text.
std::string geomCountDiffers(std::size_t line, std::size_t inText, std::size_t inMesh);
std::string levelCountDiffers(std::size_t line, std::size_t geom, std::size_t inText, std::size_t inMesh);
std::string materialCountDiffers(std::size_t line, std::size_t geom, std::size_t level, std::size_t inText,
                                 std::size_t inMesh);
// A material's texture count differs; line is its "Shader:" line.
// Under TextRules::Strict the text is refused; otherwise the mesh keeps its count.
std::string textureCountDiffers(std::size_t line, std::size_t geom, std::size_t level, std::size_t material,
                                std::size_t inText, std::size_t inMesh, TextRules rules);

// A text read twice (counted, then merged) that was not the same the second time.
inline constexpr const char textChangedWhileRead[] = "changed while it was read; nothing was changed";

// The text's "// FILE:" header names another mesh file than the one it is
// applied to.
std::string exportedFromAnotherMesh(std::size_t line, std::string_view headerPath, std::string_view meshPath);

// The batch commands: a path given that does not exist, a folder that
// cannot be read (reason: the system's), a batch without a mesh, and an
// unusable command line.
inline constexpr const char pathNotFound[] = "no such file or folder";
std::string folderNotRead(std::string_view reason);
// A folder read whose entries could not all be looked at (reason: the system's,
// such as a path too long for it).
std::string entriesNotReached(std::string_view reason);
inline constexpr const char noMeshFound[] = "no mesh file found";
// A link with a mesh's name in a folder that leads to nothing.
inline constexpr const char linkToNothing[] = "is a link to nothing, skipped";
// A FIFO, socket or device where a batch wants a mesh or its text.
inline constexpr const char notARegularFile[] = "is not a regular file (a FIFO, socket or device), skipped";
std::string textNotARegularFile(std::string_view textPath);
// A mesh's text that cannot be looked at (reason: the system's), and one
// that is a link to nothing.
std::string textNotLookedAt(std::string_view textPath, std::string_view reason);
inline constexpr const char textIsADanglingLink[] = "is a link to nothing; its mesh is taken as without a text";
// A text's folder under --texts that cannot be made (reason: the system's).
std::string folderNotMade(std::string_view reason);
// --texts for an apply that names no folder there is.
std::string textsNotAFolder(std::string_view reason);
// The one text that two meshes of a batch would share (--texts).
std::string textOfTwoMeshes(std::string_view firstMesh, std::string_view secondMesh);
// The open-files limit that a batch was granted is below the least one mesh needs.
std::string openFileLimitTooLow(std::size_t limit, std::size_t least);
// Not even one thread of a batch could be started; reason is the system's.
std::string noThreadStarted(std::string_view reason);
// A -j value that is not a whole number from 1 to most.
std::string badThreadCount(unsigned most);
inline constexpr const char textsFolderMissing[] = "--texts needs a folder";
// An export that found a text there already, which differs from what it would write.
inline constexpr const char editedTextKept[] = "text exists and differs; --force replaces it";
// The same in a drop, which cannot pass --force (and --force would undo the edit).
inline constexpr const char editedTextKeptInDrop[] = "its text was edited: drop the text to apply it";
// A dropped path that is none of a mesh, a mesh's text or a folder; a text
// named after a mesh (meshName, its file name) that is not beside it; a
// CollisionMesh, which is not read.
inline constexpr const char droppedPathNotUsable[] = "not a mesh, a mesh's text or a folder";
std::string droppedTextWithoutMesh(std::string_view meshName);
inline constexpr const char droppedCollisionMesh[] = "a CollisionMesh, which the tool does not read";
// The report commands: a --format that is not one of
// the listings, a root that is no folder, and standard output that did not
// take the whole report.
inline constexpr const char badTextureFormat[] = "--format takes text, csv, jsonl or html";
inline constexpr const char bomWithoutCsv[] = "--bom goes with --format csv only";
inline constexpr const char fixOptionWithoutFixCase[] = "-n, -q and --backup go with --fix-case only";
inline constexpr const char fixCaseInText[] = "--fix-case reports in --format text only";
inline constexpr const char badListFormat[] = "--format takes csv, jsonl or html";
inline constexpr const char rootNotAFolder[] = "--root is not a folder that can be read";
inline constexpr const char outputNotWritten[] = "standard output did not take the whole report";
// The strict command line of the commands made for scripts: a word that
// names no option, an option without its value, a value given to a flag.
// Each points to the command's help.
std::string unknownOption(std::string_view word, std::string_view commandWord);
std::string optionNeedsValue(std::string_view option, std::string_view commandWord);
std::string optionTakesNoValue(std::string_view option, std::string_view commandWord);

// -replaceNames: a bad --in list, a rules file without a rule,
// a rule that cannot be used (what names "FROM" or "TO"; byte counts from 1
// in it), a rules file's line that cannot be read (line counts from 1), a
// name a material text could not carry back (where names its place, such
// as "geom 0 lod 1 material 2 texture 0").
inline constexpr const char badNameFields[] = "--in takes a comma-separated list of texture, shader and technique";
inline constexpr const char noRules[] = "no rule in the file";
inline constexpr const char emptyFrom[] = "FROM is empty";
inline constexpr const char fromOnlySeparators[] =
    "FROM is nothing but separators: as a path prefix it matches no name";
std::string byteNoNameHolds(std::string_view what, char byte, std::size_t at);
std::string rulesLine(std::size_t line, std::string_view problem);
inline constexpr const char rulesNoTab[] = "no tab between FROM and TO";
std::string rulesSecondTab(std::size_t at);
enum class Uncarried { LineBreak, LeadingBlank };
std::string nameNotCarried(std::string_view where, std::string_view quotedName, Uncarried why);
std::string newNameNotCarried(std::string_view where, std::string_view quotedBefore, std::string_view quotedAfter,
                              Uncarried why);

// --backup DIR: a mesh whose old bytes could not be kept at keptPath (its
// failure in words), or whose place there something has already; the mesh
// is not changed.
std::string backupNotKept(std::string_view keptPath, const IoFailure& why);
std::string backupNameTaken(std::string_view keptPath);
// --backup DIR refused before anything is written: DIR is not a folder, or
// lies inside a folder the run walks; its manifest cannot be read or has a
// malformed line; two meshes would be kept at one path; an earlier run kept
// a mesh of this run (without --backup-append) or something else stands at
// its place.
std::string backupNotAFolder(std::string_view dir);
std::string backupInsideWalk(std::string_view dir, std::string_view walked);
std::string manifestNotRead(std::string_view dir, const IoFailure& why);
std::string manifestMalformed(std::string_view dir, std::size_t line);
std::string backupsClash(std::string_view first, std::string_view second, std::string_view keptPath);
std::string backupOfEarlierRun(std::string_view mesh, std::string_view dir);
std::string backupPlaceTaken(std::string_view mesh, std::string_view keptPath);
inline constexpr const char backupAppendAlone[] = "--backup-append needs --backup DIR";
inline constexpr const char backupFolderMissing[] = "--backup needs a folder";
// -restoreMeshes: a DIR without a manifest; a mesh whose bytes
// are not those the backed-up run wrote; a kept copy that cannot be read,
// or whose bytes differ from what its manifest line names.
inline constexpr const char noBackupManifest[] =
    "no backup manifest (morvMaterials-backup.tsv) there; nothing was done";
inline constexpr const char changedSinceBackup[] =
    "changed since: its bytes are not those the backed-up run wrote; kept as it is (--force restores it)";
std::string keptCopyNotRead(std::string_view keptPath, const IoFailure& why);
std::string keptCopyDiffers(std::string_view keptPath);
// The backup folder could not be made or opened when the run began.
std::string backupNotOpened(std::string_view dir, const IoFailure& why);

}  // namespace morv::detail
