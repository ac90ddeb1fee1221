// One binary mesh file held for the length of one command: the loader that
// walks its layout (mesh/mesh_layout.h) to the material section and parses
// every material, the hand-out of those materials, and the one merge of a
// text into them, written to a sink the caller gives. It opens the file it
// reads and nothing else: locking, replacing and publishing are the
// commands' (single/mesh_rewrite.h), and so is printing what it found.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/byte_cursor.h"
#include "mesh/material_feed.h"
#include "mesh/material_walk.h"
#include "mesh/merge_listener.h"
#include "mesh/mesh_notice.h"
#include "model/material_set.h"
#include "model/material_views.h"
#include "model/mesh_kind.h"
#include "platform/byte_source.h"
#include "platform/file_buffer.h"
#include "platform/file_handle.h"
#include "platform/io_failure.h"

namespace morv {

// What a merge of a text into the mesh (and a rewrite made of it) came to.
enum class MergeResult {
    Done,              // the text fits: the file was replaced, the new file waits, or (a check) it would change
    Unchanged,         // the text fits and would change no byte: nothing was written or created
    Failed,            // the mesh did not load or could not be written, or the text failed
    StructureDiffers,  // the text's numbers of nodes, levels or materials differ from the mesh's
};

class MeshFile {
public:
    // Every read below starts the notices afresh and leaves in notices()
    // what it found to tell, in order (mesh/mesh_notice.h): the version and
    // primitive warnings, which do not fail it, and the failure when it
    // returns false. Nothing is printed here.

    // Takes the kind from path and parses the file, reading only the header,
    // the per-level records and the material section (the vertex and index
    // blocks and the tails are stepped over by their sizes). The file's bytes
    // are read in ranges from the open file, which stays open for a rewrite
    // to copy from; a file that cannot seek (a pipe) is read whole instead.
    // Returns true on success, with materialSectionOffset and
    // materialSectionEnd set. Returns false on failure, with both 0: the file
    // is missing, empty or unreadable (Unreadable), a level stands in a kind
    // other than StaticMesh, BundledMesh or SkinnedMesh (UnsupportedKind), or
    // a field reaches past the end of the file (CursorFailed, with the read's
    // reason after it as ReadFailed when bytes inside could not be read).
    // Throws std::bad_alloc when no memory is to be had.
    // With Materials::CheckOnly the material section is checked whole but
    // materials stays empty; walkMaterials then hands the materials out.
    enum class Materials { Keep, CheckOnly };
    bool load(const char* path, Materials keep = Materials::Keep);

    // The part of load that works on the bytes of source, as a mesh of kind;
    // same results and notices, apart from the file open failure. A later
    // walk reads the mesh's own bytes, so walks need the form below.
    bool parse(MeshKind kind, ByteSource& source, Materials keep = Materials::Keep);
    // The same for bytes held in memory, which the mesh keeps.
    bool parse(MeshKind kind, FileBuffer bytes, Materials keep = Materials::Keep);

    // parse in one pass, for a source best read once and forward (an
    // archive's member, inflated as it is read), named name in the notices:
    // the material section is walked into sink (mesh/material_walk.h) as it
    // is read. Same results and notices as parse (the reason of a read that
    // failed is the source's maker's to tell); after a failure sink may hold
    // part of the section, for the caller to drop.
    template <typename Sink>
    bool parseWith(MeshKind kind, std::string name, ByteSource& source, Sink& sink) {
        file_.reset();
        buffer_ = FileBuffer{};
        loaded_.reset();
        name_ = std::move(name);
        kind_ = kind;
        materials_.clear();
        notices_.clear();
        return parseUpToMaterials(source) && walkSection(source, sink);
    }

    // load in two steps, for a caller that hands each material on as it is
    // read (an export that writes its text as it goes): loadUpToMaterials
    // opens path and parses it up to its material section; loadMaterials then
    // walks that section, handing each field to sink as it is read
    // (mesh/material_walk.h). Together they give load's results and notices,
    // each those of its part, and a sink that builds nothing leaves materials
    // empty.
    bool loadUpToMaterials(const char* path);
    template <typename Sink>
    bool loadMaterials(Sink& sink);

    // After a successful load: walks the material section again, handing
    // each field to sink as it is read (mesh/material_walk.h), without the
    // load's warnings. Returns true; false (CursorFailed, unplaced) when the
    // file changed since it was loaded.
    template <typename Sink>
    bool walkMaterials(Sink& sink) const;

    // The one merge of a text into the loaded mesh (after load or
    // loadUpToMaterials; the section is walked once, as the text's feed
    // hands out its materials, and nothing of either is held whole). The
    // text's numbers of geometry nodes, levels and materials are compared
    // with the mesh's in file order; each that differs, and each material
    // whose number of textures differs, is told to listener as it is met;
    // the merge stops at a structure that differs. The merged material takes
    // the text's shader, technique and type (no type where the kind stores
    // none), and the text's texture names in the mesh's number of textures,
    // keeping the mesh's own names past the text's. Nothing is printed.
    //
    // check: the merge with nothing written, telling listener also each value
    // that would change. Done when the text fits; Unchanged when it fits and
    // the merged file would equal the mesh file byte for byte;
    // StructureDiffers after the difference was told; Failed when the feed
    // failed (after its own message) or the section could no longer be read
    // (notices() tells why).
    MergeResult check(const MaterialFeed& feed, const MergeListener& listener) const;
    // writeMerged: the merge written to out as the new file's bytes: the first
    // materialSectionOffset bytes, the merged section and the bytes that
    // followed the old one (copied from file to file, in the kernel where the
    // system can). Done when every byte went to out; StructureDiffers and
    // Failed as check, and also Failed when a copy or write failed, with
    // writeFailure telling why (writeFailure.step is None otherwise).
    MergeResult writeMerged(const MaterialFeed& feed, const MergeListener& listener, std::FILE* out,
                            IoFailure& writeFailure) const;

    // Closes the loaded file (a rewrite closes it before its new file takes
    // its place: Windows does not rename over an open file). Nothing of it
    // may be read after.
    void closeFile() {
        loaded_.reset();
        file_.reset();
    }

    // What the last read found to tell, in the order found.
    const std::vector<MeshNotice>& notices() const { return notices_; }

    const std::string& name() const { return name_; }  // the path as typed; empty for bytes parsed from memory
    std::uint64_t size() const { return size_; }       // bytes of the file
    MeshKind kind() const { return kind_; }
    std::uint32_t version() const { return version_; }
    std::uint32_t geomCount() const { return geomCount_; }
    const std::vector<std::uint32_t>& lodCounts() const { return lodCounts_; }
    const MaterialSet& materials() const { return materials_; }  // the mesh's own materials, in file order
    std::uint64_t materialSectionOffset() const { return materialSectionOffset_; }  // 0 unless a load succeeded
    std::uint64_t materialSectionEnd() const { return materialSectionEnd_; }        // 0 unless a load succeeded
    // True while the file is read in ranges from the open file, none of it held whole.
    bool readsInRanges() const { return file_ && buffer_.size == 0; }

private:
    FileHandle file_;
    FileBuffer buffer_;
    // The source over file_ or buffer_ that every read of them goes through,
    // made at the first: a walk after the load finds the bytes the load's
    // last read brought in (a small section whole) without reading again.
    mutable std::optional<ByteSource> loaded_;
    std::string name_;
    std::uint64_t size_ = 0;
    MeshKind kind_ = MeshKind::Unknown;
    std::uint32_t version_ = 0;
    std::uint32_t geomCount_ = 0;
    std::vector<std::uint32_t> lodCounts_;
    MaterialSet materials_;
    std::uint64_t materialSectionOffset_ = 0;  // its first byte
    std::uint64_t materialSectionEnd_ = 0;     // the first byte after its last block
    std::uint64_t sectionStart_ = 0;           // where parseUpToMaterials found the material section
    mutable std::vector<MeshNotice> notices_;

    // The header and geometry of source up to the material section, whose
    // first byte it keeps in sectionStart_. False after the failure's notice.
    bool parseUpToMaterials(ByteSource& source);
    // The material section of source from sectionStart_ on, into sink; on
    // success sets materialSectionOffset and materialSectionEnd. False after
    // the failure's notice.
    template <typename Sink>
    bool walkSection(ByteSource& source, Sink& sink);
    void noteCursorFailure(const CursorFailure& failure, bool placed) const;
    // The reason of a read that failed in source, when one did.
    void noteReadFailure(const ByteSource& source) const;
    // parse's walk of the section, keeping the materials or not.
    bool parseSection(ByteSource& source, Materials keep);
    // The loaded file's bytes: the open file in ranges, or buffer.
    ByteSource& loadedBytes() const;
    // Appends length bytes of the loaded file, from offset on, to stream.
    bool copyBytes(std::uint64_t offset, std::uint64_t length, std::FILE* stream) const;
    // The first comparison of a merge, known from the load: false after
    // telling listener that the numbers of geometry nodes differ.
    bool geomCountFits(const MaterialFeed& feed, const MergeListener& listener) const;
};

template <typename Sink>
bool MeshFile::walkSection(ByteSource& source, Sink& sink) {
    ByteCursor cursor(source, sectionStart_);
    if (!walk::readMaterialSection(cursor, kind_, version_, lodCounts_, sink)) {
        noteCursorFailure(cursor.failure(), true);
        return false;
    }
    materialSectionOffset_ = sectionStart_;
    materialSectionEnd_ = cursor.offset();
    return true;
}

template <typename Sink>
bool MeshFile::loadMaterials(Sink& sink) {
    notices_.clear();
    ByteSource& source = loadedBytes();
    if (walkSection(source, sink)) return true;
    noteReadFailure(source);
    return false;
}

template <typename Sink>
bool MeshFile::walkMaterials(Sink& sink) const {
    notices_.clear();
    ByteSource& source = loadedBytes();
    ByteCursor cursor(source, materialSectionOffset_);
    if (walk::readMaterialSection(cursor, kind_, version_, lodCounts_, sink)) return true;
    noteCursorFailure(cursor.failure(), false);
    return false;
}

}  // namespace morv
