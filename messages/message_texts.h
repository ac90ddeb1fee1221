// Every text the tool prints on standard output, in one place, and the
// details it gives on standard error.
//
// These texts are the tool's interface: scripts and existing callers match
// them byte for byte. They are fixed on purpose, exactly as they stand,
// including what looks like a mistake: "primitve", "version 4, 10 or 11
// only!!" (version 6 passes silently too), the leading blank of the count
// messages, and the mixed letter case of "readMaterialText". Do not correct
// them.
#pragma once

namespace morv::text {

// Stream messages: printed with a newline and a flush (streamMessage).
inline constexpr const char fileOpenFailed[] = "ERROR! FILE OPEN FAILED!";
inline constexpr const char versionWarning[] = "WARNING! This importer was written for version 4, 10 or 11 only!!";
inline constexpr const char unsupportedPrimitivePrefix[] =
    "ERROR! unsupported primitve type[";  // then type, "]: ", name
inline constexpr const char unsupportedMeshTypePrefix[] = "ERROR! Unsupported type meshType: ";  // then kind, unsigned
inline constexpr const char corruptMeshPrefix[] = "ERROR! Corrupt mesh file: ";
inline constexpr const char unableToImportMesh[] = "ERROR! Unable to import mesh!";
inline constexpr const char unableToWriteMaterialFile[] = "ERROR! Unable to write material file!";
inline constexpr const char wouldOverwriteMeshPrefix[] =
    "ERROR! Material file is a mesh file, not overwritten: ";  // then the path
inline constexpr const char unableToReadMaterialText[] = "ERROR! unable to readMaterialText";
inline constexpr const char unableToUpdateMeshFile[] = "ERROR! Unable to update mesh file!";
inline constexpr const char outOfMemory[] = "ERROR! Out of memory!";  // then the command's failure message

// Formatted messages: they carry their own line ends (formattedMessage).
inline constexpr const char differentGeomCount[] = " ERROR! Different number of GEOM nodes in new material file!\n";
inline constexpr const char differentLodCount[] = " ERROR! Different number of LOD nodes in new material file!\n";
inline constexpr const char differentMaterialCount[] = " ERROR! Different number of MATERIALS in new material file!\n";
inline constexpr const char differentTextureCount[] = " WARNING! Different number of TEXTURES in new material file!\n";
inline constexpr const char couldNotCreateFile[] =
    "ERROR! Could not create file!: %s\n  Make sure this file is not read-only!\n\n";
// The same when the open-files limit refused the new file: nothing to make
// writable, the detail line tells the limit.
inline constexpr const char couldNotCreateFileAtLimit[] = "ERROR! Could not create file!: %s\n\n";
inline constexpr const char unableToWriteData[] = "ERROR! Unable to write data to file\n";

// The answer to --version: the tool's name and the project's version.
inline constexpr const char versionLine[] = "morvMaterials %s\n";

// The batch commands (-getMaterials, -applyMaterials): each line is printed
// as a stream message, the prefix followed by a path or the counts.
inline constexpr const char batchMeshDone[] = "[done] ";      // then the mesh path
inline constexpr const char batchMeshFailed[] = "[failed] ";  // then the mesh path; its messages follow
inline constexpr const char batchInterrupted[] = "Batch interrupted: no further meshes were started";
inline constexpr const char batchMeshUnchanged[] = "[unchanged] ";       // then the mesh path: nothing to change
inline constexpr const char batchMeshKept[] = "[kept] ";                 // then the mesh path: its edited text kept
inline constexpr const char batchMeshWouldChange[] = "[would change] ";  // then the mesh path and the changes
inline constexpr const char batchSummaryPrefix[] = "Batch summary: ";    // then the counts, each after its text:
inline constexpr const char batchSummaryDone[] = "meshes done ";
inline constexpr const char batchSummaryWouldChange[] = "meshes that would change ";  // a dry run's, for done and kept
inline constexpr const char batchSummaryUnchanged[] = ", unchanged ";
inline constexpr const char batchSummaryKept[] = ", kept ";
inline constexpr const char batchSummaryWithoutText[] = ", without a text ";
inline constexpr const char batchSummaryFailed[] = ", failed ";
// -restoreMeshes's summary, its counts as the batch's after the first.
inline constexpr const char restoreSummaryPrefix[] = "Restore summary: ";
inline constexpr const char restoreSummaryRestored[] = "meshes restored ";
inline constexpr const char restoreSummaryWouldRestore[] = "meshes that would be restored ";
inline constexpr const char batchFailedMesh[] = "Failed mesh: ";  // then the mesh path, one line each
inline constexpr const char batchPathNotRead[] = "Not read: ";    // then a folder or path, one line each
// Files and folders dropped on the tool: a path that is none of a mesh, a
// mesh's text or a folder, and the one summary of the whole drop.
inline constexpr const char dropPassedOver[] = "[passed over] ";     // then the path; the reason on standard error
inline constexpr const char dropSummaryPrefix[] = "Drop summary: ";  // then the counts, each after its text:
inline constexpr const char dropSummaryApplied[] = "texts applied ";
inline constexpr const char dropSummaryWritten[] = ", texts written ";
inline constexpr const char dropSummaryUnchanged[] = ", unchanged ";
inline constexpr const char dropSummaryKept[] = ", kept ";
inline constexpr const char dropSummaryPassedOver[] = ", passed over ";
inline constexpr const char dropSummaryFailed[] = ", failed ";

}  // namespace morv::text

namespace morv::text {

// "-checkMaterial": one line for each value an apply would change, then the
// summary. Scripts grep these: "change geom G lod L material M FIELD: OLD ->
// NEW", FIELD being shader, technique, type or "texture N"; names are quoted.
inline constexpr const char checkChange[] = "change geom %s lod %s material %s %s: %s -> %s\n";
inline constexpr const char checkSummary[] = "summary: %s %s, nothing written\n";  // count, "change" or "changes"

}  // namespace morv::text

namespace morv::text {

// "-replaceNames": "[changed] <path>" before the change lines of a mesh
// (in -checkMaterial's form), and at the end "Replace summary: meshes
// changed C, unchanged U, failed F; names changed N". A dry run tells
// "[would change] <path>" (batchMeshWouldChange) and "Replace summary:
// meshes that would change C, unchanged U, failed F; names that would change
// N". Failures, paths not read and an interrupt are told with the batch's
// lines.
inline constexpr const char replaceMeshChanged[] = "[changed] ";
inline constexpr const char replaceSummaryPrefix[] = "Replace summary: ";
inline constexpr const char replaceSummaryChanged[] = "meshes changed ";
inline constexpr const char replaceSummaryWouldChange[] = "meshes that would change ";
inline constexpr const char replaceSummaryNamesChanged[] = "; names changed ";
inline constexpr const char replaceSummaryNamesWouldChange[] = "; names that would change ";

// "-listMaterials": the CSV listing's header and its line end (RFC 4180: CR LF
// on every system); JSON lines end in LF.
inline constexpr const char csvHeader[] = "mesh,geom,lod,material,field,index,value";
inline constexpr const char csvLineEnd[] = "\r\n";

// "-checkTextures": each real file that is a problem once, its line (the
// prefix, then the path as its first reference writes it), a line for each
// other spelling of it, for a case mismatch the file (or files) found, then
// how often it is named, in how many meshes and by which mesh first; at the
// end the summary, which counts real files as paths, and apart from them
// the texture slots whose name is empty (not looked up, no problem).
inline constexpr const char textureMissing[] = "[missing] ";
inline constexpr const char textureCaseMismatch[] = "[case mismatch] ";
inline constexpr const char textureOutsideRoots[] = "[outside the roots] ";  // absolute, or leaves its root by ".."
inline constexpr const char textureAlsoWritten[] = "  also written: ";       // then another spelling
inline constexpr const char textureFoundAs[] = "  found as: ";               // then the root and the file's own name
inline constexpr const char textureAmbiguous[] = "  ambiguous: on disk in %s letter cases\n";      // count of files
inline constexpr const char textureReferences[] = "  references: %s, meshes: %s, first in: %s\n";  // counts, mesh path
inline constexpr const char textureSummary[] =
    "Texture summary: meshes read %s, not read %s; references %s; paths %s: found %s, case mismatches %s, missing %s, "
    "outside the roots %s; empty texture slots %s\n";

// "-checkTextures --format csv|jsonl": a row (or object) per reference that
// is a problem, with these columns (keys); status is one of the three below.
inline constexpr const char textureCsvHeader[] = "status,path,found_as,mesh,geom,lod,material,index";
inline constexpr const char textureStatusMissing[] = "missing";
inline constexpr const char textureStatusCaseMismatch[] = "case mismatch";
inline constexpr const char textureStatusOutsideRoots[] = "outside the roots";

// "-checkTextures --fix-case": "[fixed] <path>" (a dry run: "[would fix]")
// before the change lines of a mesh, in -replaceNames's form; then the
// summary, and the report of what is left.
inline constexpr const char fixMeshFixed[] = "[fixed] ";
inline constexpr const char fixMeshWouldBeFixed[] = "[would fix] ";
inline constexpr const char fixSummary[] =
    "Fix summary: meshes fixed %s, unchanged %s, failed %s; references fixed %s, ambiguous %s";
inline constexpr const char fixSummaryDry[] =
    "Fix summary: meshes that would be fixed %s, unchanged %s, failed %s; references that would be fixed %s, "
    "ambiguous %s";

// "--bom": the UTF-8 byte-order mark a CSV listing may begin with.
inline constexpr const char utf8ByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace morv::text
