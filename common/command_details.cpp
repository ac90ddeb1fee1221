/*
 * Builds the wording of the commands' detail messages from names, numbers and system reasons. The
 * functions return text and print nothing, and they share no state. Sentences that begin with a
 * verb, such as "is a mesh file", read on from a name printed before them. Many end by saying what
 * was left undone, and that is a promise the caller has to keep: the text does not check it.
 */
#include "common/command_details.h"

#include "materialtext/reader_details.h"

#include <filesystem>

#include "messages/detail_texts.h"
#include "messages/printable_name.h"
#include "platform/platform.h"

namespace morv::detail {

std::string wouldOverwriteMesh() { return "is a mesh file, and an export does not write over one"; }

// True only for a caller that stops before its first write.
std::string materialFileNotLookedAt(std::string_view reason) {
    return std::string("cannot be looked at: ").append(reason).append("; nothing was written");
}

// The noun is passed in both forms because the count in the text may be 1; the mesh's count stands
// without a noun.
std::string geomCountDiffers(std::size_t line, std::size_t inText, std::size_t inMesh) {
    return atLine(line) + "the text has " + counted(inText, "geometry node", "geometry nodes") + ", the mesh has " +
           std::to_string(inMesh);
}

// Positions are printed as given, with nothing added: geom 0 reads "geometry node 0". The caller
// settles where counting starts, and the sentences below that name a geometry node do the same.
std::string levelCountDiffers(std::size_t line, std::size_t geom, std::size_t inText, std::size_t inMesh) {
    return atLine(line) + "geometry node " + std::to_string(geom) + " has " +
           counted(inText, "level of detail", "levels of detail") + " in the text, " + std::to_string(inMesh) +
           " in the mesh";
}

std::string materialCountDiffers(std::size_t line, std::size_t geom, std::size_t level, std::size_t inText,
                                 std::size_t inMesh) {
    return atLine(line) + "geometry node " + std::to_string(geom) + ", level " + std::to_string(level) + " has " +
           counted(inText, "material", "materials") + " in the text, " + std::to_string(inMesh) + " in the mesh";
}

// Unlike the three count sentences above, this one also takes the rules, since its ending, built
// around "the mesh keeps" and the mesh's own count, is left to outcome.
std::string textureCountDiffers(std::size_t line, std::size_t geom, std::size_t level, std::size_t material,
                                std::size_t inText, std::size_t inMesh, TextRules rules) {
    return atLine(line) + "geometry node " + std::to_string(geom) + ", level " + std::to_string(level) + ", material " +
           std::to_string(material) + " has " + counted(inText, "texture", "textures") + " in the text, " +
           std::to_string(inMesh) + " in the mesh" + outcome("the mesh keeps " + std::to_string(inMesh), rules);
}

std::string exportedFromAnotherMesh(std::size_t line, std::string_view headerPath, std::string_view meshPath) {
    return atLine(line) + "the text was exported from " + quoted(headerPath) + ", not from " + quoted(meshPath);
}

// "Skipped" tells the user that the run goes on without this folder, where other sentences here
// say that nothing was done.
std::string folderNotRead(std::string_view reason) { return std::string("cannot be read, skipped: ").append(reason); }

std::string entriesNotReached(std::string_view reason) {
    return std::string("entries cannot be looked at, skipped: ").append(reason);
}

std::string unknownOption(std::string_view word, std::string_view commandWord) {
    // For -checkTextures the hint reads: see "morvMaterials -checkTextures --help". The command
    // word goes in as it is, so that the line can be typed again.
    return "unknown option " + quoted(word) + "; see \"morvMaterials " + std::string(commandWord) + " --help\"";
}

std::string optionNeedsValue(std::string_view option, std::string_view commandWord) {
    return quoted(option) + " needs a value; see \"morvMaterials " + std::string(commandWord) + " --help\"";
}

std::string optionTakesNoValue(std::string_view option, std::string_view commandWord) {
    return quoted(option) + " takes no value; see \"morvMaterials " + std::string(commandWord) + " --help\"";
}

std::string byteNoNameHolds(std::string_view what, char byte, std::size_t at) {
    // Whatever is neither NUL nor a carriage return is called a line feed, so callers may pass
    // just these three bytes. A further forbidden byte needs its own branch here.
    const char* name = byte == '\0' ? "a NUL byte" : byte == '\r' ? "a carriage return" : "a line feed";
    return std::string(what) + " holds " + name + " at byte " + std::to_string(at) +
           ", which no name of a material text can hold";
}

std::string rulesLine(std::size_t line, std::string_view problem) {
    return "line " + std::to_string(line) + ": " + std::string(problem);
}

std::string rulesSecondTab(std::size_t at) {
    return "a second tab at byte " + std::to_string(at) + "; a line holds FROM, one tab and TO";
}

namespace {

const char* uncarriedWhy(Uncarried why) {
    // Each value but LineBreak falls to the second wording, so a new Uncarried value needs a case
    // here. Both phrases must fit after "a name that" and after "the new name".
    return why == Uncarried::LineBreak ? "holds a line break" : "begins with a blank";
}

}  // namespace

// The name comes already quoted and is put in unchanged; quoting it here would do so twice.
std::string nameNotCarried(std::string_view where, std::string_view quotedName, Uncarried why) {
    return std::string(where) + " " + std::string(quotedName) + ": the mesh holds a name that " + uncarriedWhy(why) +
           ", which a material text cannot carry; the mesh is left as it is";
}

std::string newNameNotCarried(std::string_view where, std::string_view quotedBefore, std::string_view quotedAfter,
                              Uncarried why) {
    return std::string(where) + " " + std::string(quotedBefore) + " -> " + std::string(quotedAfter) +
           ": the new name " + uncarriedWhy(why) + ", which a material text cannot carry; the mesh is left as it is";
}

// Meant for a run in which not one thread started; a run that goes on with fewer threads must not
// say this.
std::string noThreadStarted(std::string_view reason) {
    return std::string("cannot start a thread, nothing was done: ").append(reason);
}

std::string droppedTextWithoutMesh(std::string_view meshName) {
    return std::string("no mesh beside it: ").append(meshName);
}

std::string textNotARegularFile(std::string_view textPath) {
    return std::string("its text ")
        .append(textPath)
        .append(" is not a regular file (a FIFO, socket or device); nothing was done");
}

// Differs from textNotARegularFile in that the kind of the file is unknown, so the system's reason
// is given instead.
std::string textNotLookedAt(std::string_view textPath, std::string_view reason) {
    return std::string("its text ")
        .append(textPath)
        .append(" cannot be looked at: ")
        .append(reason)
        .append("; nothing was done");
}

std::string folderNotMade(std::string_view reason) { return std::string("its folder cannot be made: ").append(reason); }

std::string textsNotAFolder(std::string_view reason) {
    return std::string("--texts is not a folder there is (").append(reason).append("); nothing was done");
}

std::string textOfTwoMeshes(std::string_view firstMesh, std::string_view secondMesh) {
    return std::string("would be the text of both ")
        .append(firstMesh)
        .append(" and ")
        .append(secondMesh)
        .append("; nothing was done");
}

// limit is what the system allows and least what is needed: 8 and 12 read "(8) is below the 12 one
// mesh needs".
std::string openFileLimitTooLow(std::size_t limit, std::size_t least) {
    return "the limit of open files (" + std::to_string(limit) + ") is below the " + std::to_string(least) +
           " one mesh needs; nothing was done";
}

// Both ends are allowed, so 0 is refused; most has to be the bound the option is checked against.
std::string badThreadCount(unsigned most) { return "-j needs a number of threads from 1 to " + std::to_string(most); }

// "It" is the mesh the message is about. The ending holds only if the old bytes are kept before
// the mesh is replaced.
std::string backupNotKept(std::string_view keptPath, const IoFailure& why) {
    return std::string("its old bytes could not be kept in ")
        .append(keptPath)
        .append(": ")
        .append(ioFailure(why))
        .append("; it was not changed");
}

std::string backupNameTaken(std::string_view keptPath) {
    return std::string(keptPath).append(" exists already; it was not changed");
}

namespace {

std::string manifestOf(std::string_view dir) {
    std::string path(dir);
    // A separator is added only where one is missing, so "b" and "b/" name the same file. An empty
    // dir gives the bare file name, not one at the root. The cast is for Windows, where
    // preferred_separator is a wide character.
    if (!path.empty() && !platform::isPathSeparator(path.back()))
        path += static_cast<char>(std::filesystem::path::preferred_separator);
    return path.append("morvMaterials-backup.tsv");
}

}  // namespace

std::string backupNotAFolder(std::string_view dir) {
    return std::string("--backup ").append(dir).append(" is not a folder; nothing was written");
}

std::string backupInsideWalk(std::string_view dir, std::string_view walked) {
    return std::string("--backup ")
        .append(dir)
        .append(" is inside ")
        .append(walked)
        .append(", which this run walks; nothing was written");
}

std::string manifestNotRead(std::string_view dir, const IoFailure& why) {
    return manifestOf(dir).append(": ").append(ioFailure(why)).append("; nothing was written");
}

std::string manifestMalformed(std::string_view dir, std::size_t line) {
    return manifestOf(dir)
        .append(": line ")
        .append(std::to_string(line))
        .append(" is not a line of a backup manifest; nothing was written");
}

std::string backupsClash(std::string_view first, std::string_view second, std::string_view keptPath) {
    return std::string(first)
        .append(" and ")
        .append(second)
        .append(" would both be kept as ")
        .append(keptPath)
        .append("; nothing was written");
}

// The folder comes first in the sentence but second in the parameters; both are string views, so
// the compiler does not notice a swap.
std::string backupOfEarlierRun(std::string_view mesh, std::string_view dir) {
    return std::string(dir)
        .append(" holds an earlier run's backup of ")
        .append(mesh)
        .append("; nothing was written (--backup-append keeps it and backs up the rest)");
}

// Here too the sentence turns the parameters round: the kept path leads and the mesh follows.
std::string backupPlaceTaken(std::string_view mesh, std::string_view keptPath) {
    return std::string(keptPath)
        .append(", where ")
        .append(mesh)
        .append(" would be kept, exists and is not in the manifest; nothing was written");
}

std::string backupNotOpened(std::string_view dir, const IoFailure& why) {
    return std::string("--backup ").append(dir).append(": ").append(ioFailure(why)).append("; nothing was changed");
}

std::string keptCopyNotRead(std::string_view keptPath, const IoFailure& why) {
    return std::string("its kept copy ")
        .append(keptPath)
        .append(": ")
        .append(ioFailure(why))
        .append("; it was not changed");
}

// For a copy that could be read but holds other bytes, so there is no IoFailure to give, unlike in
// keptCopyNotRead.
std::string keptCopyDiffers(std::string_view keptPath) {
    return std::string("its kept copy ")
        .append(keptPath)
        .append(" does not hold the bytes its manifest line names; it was not changed");
}

}  // namespace morv::detail
