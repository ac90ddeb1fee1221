// The one merge of a text into a mesh: the mesh's section is walked once,
// and each of its materials is checked against the feed's next one and,
// when there is a sink, written merged into it at once, so that neither
// side is ever held whole. Nothing here prints: each count that differs is
// told to the listener, in the order the walk meets it.
#include <cstdio>
#include <optional>
#include <string_view>

#include "mesh/mesh_file.h"
#include "mesh/mesh_layout.h"
#include "mesh/section_output.h"
#include "platform/platform.h"

namespace morv {
namespace {

// The check, merge and write, as a sink of a walk over the mesh's section:
// structure compared level by level in file order, so that the texture
// counts of earlier materials are told before a later difference; the
// text's type and names, the mesh's texture count, its names past the
// text's and its trailer words written out. After a difference or a failed
// text it takes no more notice.
class StreamedMerge {
public:
    // Writes to out; with none, only checks.
    StreamedMerge(const MaterialFeed& feed, const MergeListener& listener, MeshKind kind, std::FILE* out)
        : feed_(feed), counts_(*feed.counts), listener_(listener), kind_(kind), out_(out) {}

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
        if (inText != levels) differs({CountKind::Levels, {place_.at.geom, 0, 0}, inText, levels});
    }
    void level(std::uint32_t materials) {
        if (result_ != MergeResult::Done) return;
        place_.nextLevel();
        const std::size_t inText = counts_.materialCount(counts_.geomFirstLevel[place_.at.geom] + place_.at.level);
        if (inText != materials) {
            differs({CountKind::Materials, {place_.at.geom, place_.at.level, 0}, inText, materials});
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
        if (inText != count) {
            const CountDifference difference{CountKind::Textures, place_.at, inText, count, text_->line};
            if (feed_.textureCountsMustMatch) {
                differs(difference);
                return;
            }
            if (listener_.countDiffers) listener_.countDiffers(difference);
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
    void differs(const CountDifference& difference) {
        if (listener_.countDiffers) listener_.countDiffers(difference);
        result_ = MergeResult::StructureDiffers;
        out_.stop();
    }
    void change(MaterialField field, std::size_t index, std::string_view before, std::string_view after) {
        if (before == after) return;
        changed_ = true;
        if (listener_.valueChanges) listener_.valueChanges(ValueChange{place_.at, field, index, before, after});
    }

    const MaterialFeed& feed_;
    const MaterialCounts& counts_;
    const MergeListener& listener_;
    MeshKind kind_;
    SectionOutput out_;
    walk::Position place_;
    const TextMaterial* text_ = nullptr;
    std::int32_t meshType_ = 0;
    MergeResult result_ = MergeResult::Done;
    bool changed_ = false;
};

bool writeAll(std::FILE* stream, const std::uint8_t* bytes, std::size_t length) {
    return platform::writeStream(stream, bytes, length);
}

}  // namespace

bool MeshFile::copyBytes(std::uint64_t offset, std::uint64_t length, std::FILE* stream) const {
    if (file_) return platform::copyRange(file_.get(), offset, length, stream);
    return writeAll(stream, buffer_.data.get() + offset, static_cast<std::size_t>(length));
}

bool MeshFile::geomCountFits(const MaterialFeed& feed, const MergeListener& listener) const {
    const std::size_t textGeoms = feed.counts->geomCount();
    if (textGeoms == lodCounts_.size()) return true;
    if (listener.countDiffers) listener.countDiffers({CountKind::GeomNodes, {}, textGeoms, lodCounts_.size()});
    return false;
}

MergeResult MeshFile::check(const MaterialFeed& feed, const MergeListener& listener) const {
    notices_.clear();
    if (!geomCountFits(feed, listener)) return MergeResult::StructureDiffers;
    StreamedMerge check(feed, listener, kind_, nullptr);
    if (!walkMaterials(check)) return MergeResult::Failed;
    if (check.result() != MergeResult::Done) return check.result();
    if (!feed.finish()) return MergeResult::Failed;
    return check.changesNothing(materialSectionEnd_ - materialSectionOffset_) ? MergeResult::Unchanged
                                                                              : MergeResult::Done;
}

// A failed write's reason is the system's last one until anything else
// fails, so it is taken at once; the merge then goes on unwritten, so that
// the text's differences are still told.
MergeResult MeshFile::writeMerged(const MaterialFeed& feed, const MergeListener& listener, std::FILE* out,
                                  IoFailure& writeFailure) const {
    writeFailure = IoFailure{};
    notices_.clear();
    if (!geomCountFits(feed, listener)) return MergeResult::StructureDiffers;
    std::optional<IoFailure> why;
    if (!copyBytes(0, materialSectionOffset_, out)) why = IoFailure{IoStep::Write, platform::lastSystemError()};
    StreamedMerge merge(feed, listener, kind_, why ? nullptr : out);
    if (!walkMaterials(merge)) return MergeResult::Failed;
    if (merge.result() != MergeResult::Done) return merge.result();
    if (!feed.finish()) return MergeResult::Failed;
    if (!why && !merge.output().finish()) why = merge.output().failure();
    if (!why && !copyBytes(materialSectionEnd_, size_ - materialSectionEnd_, out))
        why = IoFailure{IoStep::Write, platform::lastSystemError()};
    if (!why) return MergeResult::Done;
    writeFailure = *why;
    return MergeResult::Failed;
}

}  // namespace morv
