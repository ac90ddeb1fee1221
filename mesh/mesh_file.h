// One binary mesh file held for the length of one command: the loader that
// walks its layout (mesh/mesh_layout.h) to the material section and parses
// every material, the hand-out of those materials, and their application
// back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/byte_cursor.h"
#include "mesh/material_feed.h"
#include "mesh/material_walk.h"
#include "mesh/merge_listener.h"
#include "model/material_set.h"
#include "model/material_views.h"
#include "model/mesh_kind.h"
#include "platform/byte_source.h"
#include "platform/file_buffer.h"
#include "platform/file_handle.h"
#include "safewrite/deferred_publish.h"

namespace morv {

// What an apply or a check of a text against the mesh came to.
enum class MergeResult {
    Done,              // the file was replaced, the new file waits, or (a check) the text fits
    Unchanged,         // the text would change no byte: nothing was written or created
    Failed,            // the mesh did not load or could not be written, or the text failed
    StructureDiffers,  // the text's numbers of nodes, levels or materials differ from the mesh's
};

class MeshFile {
public:
    // The file's bytes are read in ranges from the open file, which stays
    // open for the rewrite to copy from; a file that cannot seek (a pipe) is
    // read whole into buffer instead, as are bytes a caller assigns there.
    FileHandle file;
    FileBuffer buffer;
    std::string name;        // the path as typed, for detail lines; empty for bytes parsed from memory
    std::uint64_t size = 0;  // bytes of the file
    MeshKind kind = MeshKind::Unknown;
    std::uint32_t version = 0;
    std::uint32_t geomCount = 0;
    std::vector<std::uint32_t> lodCounts;
    MaterialSet materials;                    // the mesh's own materials, in file order
    std::uint64_t materialSectionOffset = 0;  // its first byte; 0 unless a load succeeded
    std::uint64_t materialSectionEnd = 0;     // the first byte after its last block; 0 unless a load succeeded
    // After checkMaterials or applyMaterials found the text to fit: true when
    // the merged file would equal the mesh file byte for byte.
    bool textChangesNothing = false;

    // Takes the kind from path and parses the file, reading only the header,
    // the per-level records and the material section (the vertex and index
    // blocks and the tails are stepped over by their sizes).
    // Returns true on success, with materialSectionOffset and materialSectionEnd
    // set. Returns false on failure, with both 0, after printing one of: "ERROR!
    // FILE OPEN FAILED!" (missing, empty or unreadable file; the system's
    // reason follows on standard error), the meshType
    // error (a level in a kind other than StaticMesh, BundledMesh or
    // SkinnedMesh), or a "ERROR! Corrupt mesh file: ..." message naming the
    // field and offset that reach past the end of the file. The version
    // warning and the unsupported-primitive message may come before, and do
    // not fail the load by themselves. Throws std::bad_alloc when no memory
    // is to be had.
    // With Materials::CheckOnly the material section is checked whole but
    // materials stays empty; walkMaterials then hands the materials out.
    enum class Materials { Keep, CheckOnly };
    bool load(const char* path, Materials keep = Materials::Keep);

    // The part of load that works on bytes of a source with kind set (size
    // becomes the source's); same results and messages, apart from the file
    // open failure, and "ERROR! FILE OPEN FAILED!" when the source cannot
    // deliver bytes inside its size.
    bool parse(ByteSource& source, Materials keep = Materials::Keep);

    // load in two steps, for a caller that hands each material on as it is
    // read (an export that writes its text as it goes): loadUpToMaterials
    // opens path and parses it up to its material section; loadMaterials then
    // walks that section, handing each field to sink as it is read
    // (mesh/material_walk.h). Together they give load's results and messages:
    // each returns false after those of a failure in its part, and a sink
    // that builds nothing leaves materials empty.
    bool loadUpToMaterials(const char* path);
    template <typename Sink>
    bool loadMaterials(Sink& sink);

    // After a successful load: walks the material section again, handing
    // each field to sink as it is read (mesh/material_walk.h), without the
    // load's warnings. Returns true; false after the corrupt-file or "ERROR!
    // FILE OPEN FAILED!" message when the file changed since it was loaded.
    template <typename Sink>
    bool walkMaterials(Sink& sink) const;

    // Loads meshPath, checks that the text has the mesh's structure, merges its
    // names and types into the mesh's materials and replaces the file with its
    // first materialSectionOffset bytes, the new material section and the
    // bytes that followed the old one (written to a temporary in the same
    // directory, synced, and renamed over the mesh file). The unchanged bytes
    // are copied from file to file, in the kernel where the system can.
    // Done when the file was replaced.
    // Failed when load failed, when the file may not be written or no
    // temporary can be created ("ERROR! Could not create file!: ..."), or when
    // a copy, a write, the flush, the sync, the close or the rename failed
    // ("ERROR! Unable to write data to file"); the mesh file then keeps every
    // byte.
    // StructureDiffers when the text's numbers of geometry nodes, levels or materials
    // differ from the mesh's (after the texture warnings of the materials
    // merged before the difference was found).
    // Throws std::bad_alloc when no memory is to be had; the mesh file then
    // keeps every byte and no temporary is left.
    // On standard error a failure to write names the system's reason.
    // The mesh's own materials are never built for this: materials stays
    // empty, and its section is read again to check and to write; a mesh
    // found changed on those reads gives Failed after the corrupt-file or "ERROR!
    // FILE OPEN FAILED!" message, or, once writing, after "ERROR! Unable to
    // write data to file".
    // Tells listener each count that differs. The bytes text views must
    // outlive the call.
    MergeResult applyMaterials(const char* meshPath, const MaterialViews& text, const MergeListener& listener);

    // Everything applyMaterials does before it writes, with the same messages:
    // loads meshPath, checks the text against it and merges it in, telling
    // listener each count that differs and each value that would change.
    // Nothing is written or created.
    // Done when the text fits the mesh; Failed when load failed;
    // StructureDiffers when the text's numbers of geometry nodes, levels or
    // materials differ from the mesh's.
    // Throws std::bad_alloc when no memory is to be had.
    MergeResult checkMaterials(const char* meshPath, const MaterialViews& text, const MergeListener& listener);

    // applyMaterials in two steps, for batches: the same checks, messages and
    // bytes, but the new file is only finished, unsynced, into deferred
    // (deferred.waiting is then true), the mesh is closed and its file not
    // touched yet.
    // Done when the new file waits in deferred; Unchanged when the new file
    // would equal the mesh file byte for byte (textChangesNothing): nothing
    // is written or created and nothing waits; Failed and StructureDiffers as above (a failed
    // write, flush or close gives "ERROR! Unable to write data to file").
    // Throws std::bad_alloc as above.
    MergeResult applyMaterials(const char* meshPath, const MaterialViews& text, const MergeListener& listener,
                               DeferredPublish& deferred);

    // A text made from the mesh itself once it is loaded (a change of the
    // mesh's own names): given the loaded mesh, which it may walk, the views
    // to merge into it, valid until the call that took it returns; nullptr
    // when nothing is to be written (the maker knows why).
    using TextOfMesh = std::function<const MaterialViews*(const MeshFile& mesh)>;
    // The deferred applyMaterials for such a text: the writers' lock is
    // taken, the mesh loaded, makeText called, and the views it gives checked,
    // merged and written as a text's, the mesh read once for all of it.
    // Results as the deferred form above, and Unchanged when makeText gave nullptr.
    MergeResult applyMaterials(const char* meshPath, const TextOfMesh& makeText, const MergeListener& listener,
                               DeferredPublish& deferred);
    // checkMaterials for such a text; Unchanged when makeText gave nullptr.
    MergeResult checkMaterials(const char* meshPath, const TextOfMesh& makeText, const MergeListener& listener);

    // applyMaterials for a text that streams (mesh/material_feed.h): the
    // same checks, merge, messages, bytes and results, but each material is
    // checked and written merged into the temporary as the text hands it
    // out, so that the text is never held whole; a difference found on the
    // way removes the temporary again, after the texture warnings of the
    // materials merged before it, as above. Also Failed when the feed
    // failed (after its own message). The temporary is created before the
    // materials are checked; when it cannot be, the check is made alone, so
    // that a text that does not fit is still reported as such.
    MergeResult applyMaterials(const char* meshPath, const MaterialFeed& feed, const MergeListener& listener);
    // The same in two steps, for batches, as the deferred form above,
    // giving Unchanged as it does for a text that changes nothing: the text is then
    // checked whole before anything is created, and merged in a second pass.
    MergeResult applyMaterials(const char* meshPath, const MaterialFeed& feed, const MergeListener& listener,
                               DeferredPublish& deferred);

    // The second step: puts a waiting file in its mesh's place. The caller
    // has made it durable first (platform::syncFilesTogether).
    // Returns true when the mesh file was replaced; false when nothing was waiting
    // or the rename failed, after "ERROR! Unable to write data to file"; the
    // mesh file then keeps every byte and the temporary is removed.
    static bool publishDeferred(const char* meshPath, DeferredPublish& deferred);

private:
    std::uint64_t sectionStart_ = 0;  // where parseUpToMaterials found the material section

    // The header and geometry of source up to the material section, whose
    // first byte it keeps in sectionStart_. False after the failure's message.
    bool parseUpToMaterials(ByteSource& source);
    // The material section of source from sectionStart_ on, into sink; on
    // success sets materialSectionOffset and materialSectionEnd. False after
    // the failure's message.
    template <typename Sink>
    bool walkSection(ByteSource& source, Sink& sink);
    void reportSectionFailure(const CursorFailure& failure) const;
    // The detail line of a read that failed in source, when one did.
    void reportReadFailure(const ByteSource& source) const;
    // The loaded file's bytes: the open file in ranges, or buffer.
    ByteSource loadedBytes() const;
    // Appends length bytes of the loaded file, from offset on, to stream.
    bool copyBytes(std::uint64_t offset, std::uint64_t length, std::FILE* stream) const;
    // load, then the check and merge walk; results as checkMaterials.
    MergeResult loadAndCheck(const char* meshPath, const MaterialViews& text, const MergeListener& listener);
    // The check and merge walk of a loaded mesh; results as checkMaterials.
    MergeResult checkLoaded(const MaterialViews& text, const MergeListener& listener);
    // The deferred apply's steps after the check passed; results as it.
    MergeResult finishDeferred(const char* meshPath, const MaterialViews& text, DeferredPublish& deferred);
    // Writes the new file's bytes to out: the first part, the merged section
    // and the trailing bytes. False when a copy or write failed (why tells
    // it) or the section could no longer be read (why.step None, after the
    // reader's message).
    bool writeMerged(const MaterialViews& text, std::FILE* out, IoFailure& why) const;

    // Everything of applyMaterials up to the new file written into file
    // (begun, not yet finished) and the mesh closed. Same results; Done when
    // file is ready to finish.
    MergeResult writeReplacement(const char* meshPath, const MaterialViews& text, const MergeListener& listener,
                                 ReplacementFile& file);
    // Takes the writers' lock on meshPath into file, before the mesh is read
    // for a rewrite. Returns true, or false after its detail line when another
    // program held it for the whole wait.
    static bool lockForRewrite(const char* meshPath, ReplacementFile& file);
    // The same after loadAndCheck passed.
    MergeResult writeChecked(const char* meshPath, const MaterialViews& text, ReplacementFile& file);
    // The same for a feed. With Skip, a text that changes nothing gives Unchanged
    // before anything is created.
    enum class UnchangedMesh { Rewrite, Skip };
    MergeResult writeStreamedReplacement(const char* meshPath, const MaterialFeed& feed, const MergeListener& listener,
                                         ReplacementFile& file, UnchangedMesh unchanged);
};

template <typename Sink>
bool MeshFile::walkSection(ByteSource& source, Sink& sink) {
    ByteCursor cursor(source, sectionStart_);
    if (!walk::readMaterialSection(cursor, kind, version, lodCounts, sink)) {
        reportSectionFailure(cursor.failure());
        return false;
    }
    materialSectionOffset = sectionStart_;
    materialSectionEnd = cursor.offset();
    return true;
}

template <typename Sink>
bool MeshFile::loadMaterials(Sink& sink) {
    ByteSource source = loadedBytes();
    if (walkSection(source, sink)) return true;
    reportReadFailure(source);
    return false;
}

template <typename Sink>
bool MeshFile::walkMaterials(Sink& sink) const {
    ByteSource source = loadedBytes();
    ByteCursor cursor(source, materialSectionOffset);
    if (walk::readMaterialSection(cursor, kind, version, lodCounts, sink)) return true;
    reportCursorFailure(cursor.failure());
    return false;
}

}  // namespace morv
