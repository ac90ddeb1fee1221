// The apply of a text that streams: the mesh's section is walked once, and
// each of its materials is checked against the text's next one and written
// merged into the temporary at once, so that neither side is ever held
// whole. A difference found on the way removes the temporary again.
#include <cstdio>
#include <optional>
#include <string_view>

#include "mesh/mesh_file.h"
#include "mesh/mesh_layout.h"
#include "mesh/replacement_steps.h"
#include "mesh/section_output.h"
#include "messages/console.h"
#include "messages/message_texts.h"
#include "platform/platform.h"
#include "safewrite/replacement_file.h"

namespace morv {
namespace {

// The check, merge and write, as a sink of a walk over the mesh's section:
// structure compared level by level in file order, as the whole-text
// merge does, so that the messages come in the same order; the text's
// type and names, the mesh's texture count, its names past the text's and
// its trailer words written out. After a difference or a failed text it
// takes no more notice.
class StreamedMerge {
public:
    // Writes to out (with none, only checks); a quiet merge, made again
    // after a check, prints nothing and tells the listener nothing.
    enum class Quiet { No, Yes };
    StreamedMerge(const MaterialFeed& feed, const MergeListener& listener, MeshKind kind, std::FILE* out,
                  Quiet quiet = Quiet::No)
        : feed_(feed), counts_(*feed.counts), listener_(quiet == Quiet::Yes ? silent : listener), kind_(kind),
          out_(out), quiet_(quiet == Quiet::Yes) {}

    // Done while the structures agree, StructureDiffers after a difference's
    // message, Failed after the text failed.
    MergeResult result() const { return result_; }
    // After a walk that agreed: true when the merged section would equal
    // the mesh's, byte for byte. With no value changed it is made of the
    // mesh's own values, so it differs only where a stored name held bytes
    // after a NUL, which only its length shows.
    bool changesNothing(std::uint64_t sectionBytes) const {
        return result_ == MergeResult::Done && !changed_ && out_.length() == sectionBytes;
    }
    SectionOutput& output() { return out_; }

    void geom(std::uint32_t levels) {
        if (result_ != MergeResult::Done) return;
        place_.nextGeom();
        const std::size_t inText = counts_.levelCount(place_.at.geom);
        if (inText != levels)
            differs(text::differentLodCount, {CountKind::Levels, {place_.at.geom, 0, 0}, inText, levels});
    }
    void level(std::uint32_t materials) {
        if (result_ != MergeResult::Done) return;
        place_.nextLevel();
        const std::size_t inText = counts_.materialCount(counts_.geomFirstLevel[place_.at.geom] + place_.at.level);
        if (inText != materials) {
            differs(text::differentMaterialCount,
                    {CountKind::Materials, {place_.at.geom, place_.at.level, 0}, inText, materials});
            return;
        }
        out_.putWord(materials);
    }
    void material(std::int32_t type) {
        if (result_ != MergeResult::Done) return;
        place_.nextMaterial();
        if (!feed_.nextMaterial()) {
            result_ = MergeResult::Failed;
            out_.stop();
            return;
        }
        text_ = &feed_.material();
        meshType_ = type;
        out_.putType(kind_, text_->type);
    }
    void shader(std::string_view name) {
        if (result_ != MergeResult::Done) return;
        change(MaterialField::Shader, 0, name, text_->shader);
        out_.putName(text_->shader);
    }
    void technique(std::string_view name) {
        if (result_ != MergeResult::Done) return;
        change(MaterialField::Technique, 0, name, text_->technique);
        if (text_->type != meshType_ && layout::hasMaterialType(kind_)) {
            changed_ = true;
            if (listener_.valueChanges)
                listener_.valueChanges(ValueChange{place_.at, MaterialField::Type, 0, {}, {}, meshType_, text_->type});
        }
        out_.putName(text_->technique);
    }
    // The mesh keeps its number of textures, and its own names where the
    // text has fewer.
    void textureCount(std::uint32_t count) {
        if (result_ != MergeResult::Done) return;
        const std::size_t inText = text_->textures.size();
        if (inText != count && !quiet_) {
            formattedMessage(text::differentTextureCount);
            if (listener_.countDiffers)
                listener_.countDiffers({CountKind::Textures, place_.at, inText, count, text_->line});
        }
        out_.putWord(count);
    }
    void texture(std::string_view name) {
        if (result_ != MergeResult::Done) return;
        const std::size_t index = place_.texture++;
        if (index < text_->textures.size()) {
            change(MaterialField::Texture, index, name, text_->textures[index]);
            out_.putName(text_->textures[index]);
        } else {
            out_.putName(name);
        }
    }
    void trailer(const walk::Words& words, const walk::Words* extra) {
        if (result_ == MergeResult::Done) out_.putTrailer(words, extra);
    }

private:
    static inline const MergeListener silent{};

    void differs(const char* message, const CountDifference& difference) {
        if (!quiet_) formattedMessage("%s", message);
        if (listener_.countDiffers) listener_.countDiffers(difference);
        result_ = MergeResult::StructureDiffers;
        out_.stop();
    }
    void change(MaterialField field, std::size_t index, std::string_view before, std::string_view after) {
        if (before == after) return;
        changed_ = true;
        if (listener_.valueChanges) listener_.valueChanges(ValueChange{place_.at, field, index, after, before});
    }

    const MaterialFeed& feed_;
    const MaterialCounts& counts_;
    const MergeListener& listener_;
    MeshKind kind_;
    SectionOutput out_;
    walk::Position place_;
    const TextMaterial* text_ = nullptr;
    std::int32_t meshType_ = 0;
    bool quiet_;
    MergeResult result_ = MergeResult::Done;
    bool changed_ = false;
};

}  // namespace

MergeResult MeshFile::writeStreamedReplacement(const char* meshPath, const MaterialFeed& feed,
                                               const MergeListener& listener, ReplacementFile& replacement,
                                               UnchangedMesh unchanged) {
    textChangesNothing = false;
    if (!lockForRewrite(meshPath, replacement)) return MergeResult::Failed;
    if (!load(meshPath, Materials::CheckOnly)) return MergeResult::Failed;
    const std::size_t textGeoms = feed.counts->geomCount();
    if (textGeoms != lodCounts.size()) {
        formattedMessage("%s", text::differentGeomCount);
        if (listener.countDiffers) listener.countDiffers({CountKind::GeomNodes, {}, textGeoms, lodCounts.size()});
        return MergeResult::StructureDiffers;
    }
    const std::uint64_t sectionBytes = materialSectionEnd - materialSectionOffset;
    auto quiet = StreamedMerge::Quiet::No;
    if (unchanged == UnchangedMesh::Skip) {
        // Checked whole first, so that a mesh the text would not change is
        // left without a temporary ever made beside it.
        StreamedMerge check(feed, listener, kind, nullptr);
        if (!walkMaterials(check)) return MergeResult::Failed;
        if (check.result() != MergeResult::Done) return check.result();
        if (!feed.finish()) return MergeResult::Failed;
        textChangesNothing = check.changesNothing(sectionBytes);
        if (textChangesNothing) {
            file.reset();
            return MergeResult::Unchanged;
        }
        if (!feed.restart()) return MergeResult::Failed;
        quiet = StreamedMerge::Quiet::Yes;
    }
    if (!replacement.begin(meshPath, ReplacementFile::Mode::Binary)) {
        // The text's differences are told first, as when nothing failed.
        StreamedMerge check(feed, listener, kind, nullptr, quiet);
        if (!walkMaterials(check)) return MergeResult::Failed;
        if (check.result() != MergeResult::Done) return check.result();
        return createFailed(meshPath, replacement.failure());
    }
    std::FILE* out = replacement.stream();
    std::optional<IoFailure> why;
    if (!copyBytes(0, materialSectionOffset, out)) why = IoFailure{IoStep::Write, platform::lastSystemError()};
    // The section is read again, now straight into the new file.
    StreamedMerge merge(feed, listener, kind, why ? nullptr : out, quiet);
    if (!walkMaterials(merge)) return MergeResult::Failed;
    if (merge.result() != MergeResult::Done)
        return quiet == StreamedMerge::Quiet::Yes ? MergeResult::Failed : merge.result();
    if (!feed.finish()) return MergeResult::Failed;
    textChangesNothing = merge.changesNothing(sectionBytes);
    if (!why && !merge.output().finish()) why = merge.output().failure();
    if (!why && !copyBytes(materialSectionEnd, size - materialSectionEnd, out))
        why = IoFailure{IoStep::Write, platform::lastSystemError()};
    // The mesh is closed before the temporary takes its place: Windows does
    // not rename over a file that is still open.
    file.reset();
    if (why) return writeFailed(meshPath, *why);
    return MergeResult::Done;
}

MergeResult MeshFile::applyMaterials(const char* meshPath, const MaterialFeed& feed, const MergeListener& listener) {
    ReplacementFile replacement;
    if (const MergeResult result =
            writeStreamedReplacement(meshPath, feed, listener, replacement, UnchangedMesh::Rewrite);
        result != MergeResult::Done)
        return result;
    return commitSynced(meshPath, replacement);
}

MergeResult MeshFile::applyMaterials(const char* meshPath, const MaterialFeed& feed, const MergeListener& listener,
                                     DeferredPublish& deferred) {
    deferred.waiting = false;
    if (const MergeResult result =
            writeStreamedReplacement(meshPath, feed, listener, deferred.file, UnchangedMesh::Skip);
        result != MergeResult::Done)
        return result;
    return finishDeferredFile(meshPath, deferred);
}

}  // namespace morv
