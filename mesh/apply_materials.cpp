// Checks a text's materials against the mesh, merges them, and replaces the
// mesh file safely. The mesh's names are never held: its section is walked
// once to check and once more straight into the new file.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "mesh/mesh_details.h"
#include "mesh/mesh_file.h"
#include "mesh/mesh_layout.h"
#include "mesh/replacement_steps.h"
#include "mesh/section_output.h"
#include "messages/console.h"
#include "messages/detail_texts.h"
#include "messages/message_texts.h"
#include "platform/platform.h"
#include "safewrite/replacement_file.h"

namespace morv {
namespace {

// Whether the mesh's material blocks hold a type, so that a changed type
// reaches the file.
enum class TypeField { Stored, Absent };

// Where a walk over the mesh's section stands in the text's views: the
// walk's sink calls arrive in set order, so the matching text material is
// found by counting.
class TextPosition {
public:
    explicit TextPosition(const MaterialViews& text) : text_(text) {}

    void nextGeom() { at_.nextGeom(); }
    void nextLevel() { at_.nextLevel(); }
    void nextMaterial() {
        at_.nextMaterial();
        material_ = &text_.materials[text_.levelFirstMaterial[levelIndex()] + at_.at.material];
    }
    std::size_t textLevels() const { return text_.levelCount(at_.at.geom); }
    std::size_t textMaterials() const { return text_.materialCount(levelIndex()); }
    const MaterialView& material() const { return *material_; }
    // The text's next texture of the material, or none when it has no more.
    std::optional<std::string_view> nextTexture() {
        const MaterialView& current = material();
        const std::size_t index = at_.texture++;
        if (index >= current.textureCount) return std::nullopt;
        return text_.texture(current, index);
    }
    std::size_t textureIndex() const { return at_.texture; }
    const MaterialPlace& place() const { return at_.at; }

private:
    std::size_t levelIndex() const { return text_.geomFirstLevel[at_.at.geom] + at_.at.level; }

    const MaterialViews& text_;
    walk::Position at_;
    const MaterialView* material_ = nullptr;  // at at_, once a material was reached
};

// The check and merge, as a sink of a walk over the mesh's section: compares
// structure level by level, in file order, so that the texture warnings of
// earlier materials come before a later mismatch, and tells the listener
// each value the merge changes. After a mismatch it takes no more notice.
class MergeCheck {
public:
    MergeCheck(const MaterialViews& text, const MergeListener& listener, TypeField typeField, bool extraTrailer)
        : text_(text), listener_(listener), typeField_(typeField), extraTrailer_(extraTrailer) {}

    // Done while the structures agree, StructureDiffers after a mismatch message.
    MergeResult result() const { return result_; }

    // After a walk that agreed: true when the merged section would equal the
    // mesh's, byte for byte. With no value changed, it is written from the
    // mesh's own values, so it differs only where a stored name held bytes
    // after a NUL, which only its length shows.
    bool changesNothing(std::uint64_t sectionBytes) const {
        return result_ == MergeResult::Done && changes_ == 0 && keptBytes_ == sectionBytes;
    }

    // The node count, known from the load before the walk.
    void checkGeomCount(std::size_t meshGeoms) {
        if (text_.geomCount() != meshGeoms)
            differs(text::differentGeomCount, {CountKind::GeomNodes, {}, text_.geomCount(), meshGeoms});
    }

    void geom(std::uint32_t levels) {
        if (result_ != MergeResult::Done) return;
        at_.nextGeom();
        if (at_.textLevels() != levels)
            differs(text::differentLodCount, {CountKind::Levels, {at_.place().geom, 0, 0}, at_.textLevels(), levels});
    }
    void level(std::uint32_t materials) {
        if (result_ != MergeResult::Done) return;
        at_.nextLevel();
        keptBytes_ += layout::wordSize;
        if (at_.textMaterials() != materials)
            differs(text::differentMaterialCount,
                    {CountKind::Materials, {at_.place().geom, at_.place().level, 0}, at_.textMaterials(), materials});
    }
    void material(std::int32_t type) {
        if (result_ != MergeResult::Done) return;
        at_.nextMaterial();
        meshType_ = type;
        if (typeField_ == TypeField::Stored) keptBytes_ += layout::wordSize;
    }
    void shader(std::string_view name) {
        if (result_ == MergeResult::Done) mergeName(MaterialField::Shader, 0, name, at_.material().shader);
    }
    void technique(std::string_view name) {
        if (result_ != MergeResult::Done) return;
        mergeName(MaterialField::Technique, 0, name, at_.material().technique);
        const std::int32_t type = at_.material().type;
        if (type == meshType_ || typeField_ != TypeField::Stored) return;
        ++changes_;
        if (listener_.valueChanges)
            listener_.valueChanges(ValueChange{at_.place(), MaterialField::Type, 0, {}, {}, meshType_, type});
    }
    // The mesh keeps its number of textures, and its own names where the
    // text has fewer.
    void textureCount(std::uint32_t count) {
        if (result_ != MergeResult::Done) return;
        keptBytes_ += layout::wordSize;
        const std::size_t inText = at_.material().textureCount;
        if (inText == count) return;
        formattedMessage(text::differentTextureCount);
        if (listener_.countDiffers) listener_.countDiffers({CountKind::Textures, at_.place(), inText, count});
    }
    void texture(std::string_view name) {
        if (result_ != MergeResult::Done) return;
        const std::size_t index = at_.textureIndex();
        if (const auto textName = at_.nextTexture()) {
            mergeName(MaterialField::Texture, index, name, *textName);
        } else {
            keptBytes_ += layout::wordSize + name.size();  // the mesh keeps its own
        }
    }
    void trailer(const walk::Words&, const walk::Words*) {
        keptBytes_ += layout::trailerSize * (extraTrailer_ ? 2 : 1);
    }

private:
    void differs(const char* message, const CountDifference& difference) {
        formattedMessage("%s", message);
        if (listener_.countDiffers) listener_.countDiffers(difference);
        result_ = MergeResult::StructureDiffers;
    }

    // The mesh's name of a field meets the text's: the mesh's own length
    // word stays, and a name that differs is one change.
    void mergeName(MaterialField field, std::size_t index, std::string_view meshName, std::string_view textName) {
        keptBytes_ += layout::wordSize + meshName.size();
        if (textName == meshName) return;
        ++changes_;
        if (listener_.valueChanges) listener_.valueChanges(ValueChange{at_.place(), field, index, meshName, textName});
    }

    const MaterialViews& text_;
    const MergeListener& listener_;
    TypeField typeField_;
    TextPosition at_{text_};
    bool extraTrailer_;
    std::int32_t meshType_ = 0;
    MergeResult result_ = MergeResult::Done;
    std::size_t changes_ = 0;      // values the merge changes
    std::uint64_t keptBytes_ = 0;  // of the section written from the mesh's own values
};

// The merged section, as a sink of a walk over the mesh's section once the
// check has passed: the text's type and names, the mesh's texture count,
// its names past the text's and its trailer words.
class MergedSectionWriter {
public:
    MergedSectionWriter(const MaterialViews& text, MeshKind kind, std::FILE* stream)
        : at_(text), kind_(kind), out_(stream) {}

    // After the walk: writes what is left. False once any write failed.
    bool finish() { return !changed_ && out_.finish(); }
    // True when a level's material count was not the text's: the file was
    // changed since the check, and nothing past that was written.
    bool meshChanged() const { return changed_; }
    // Why the first failed write failed.
    const IoFailure& failure() const { return out_.failure(); }

    void geom(std::uint32_t) {
        if (!changed_) at_.nextGeom();
    }
    void level(std::uint32_t materials) {
        if (changed_) return;
        at_.nextLevel();
        // Node and level counts are the load's; only this one is read again.
        if (materials != at_.textMaterials()) {
            changed_ = true;
            out_.stop();
            return;
        }
        out_.putWord(materials);
    }
    void material(std::int32_t) {
        if (changed_) return;
        at_.nextMaterial();
        out_.putType(kind_, at_.material().type);
    }
    void shader(std::string_view) {
        if (!changed_) out_.putName(at_.material().shader);
    }
    void technique(std::string_view) {
        if (!changed_) out_.putName(at_.material().technique);
    }
    void textureCount(std::uint32_t count) {
        if (!changed_) out_.putWord(count);
    }
    void texture(std::string_view name) {
        if (!changed_) out_.putName(at_.nextTexture().value_or(name));
    }
    void trailer(const walk::Words& words, const walk::Words* extra) {
        if (!changed_) out_.putTrailer(words, extra);
    }

private:
    TextPosition at_;
    MeshKind kind_;
    SectionOutput out_;
    bool changed_ = false;
};

bool writeAll(std::FILE* stream, const std::uint8_t* bytes, std::size_t length) {
    return length == 0 || std::fwrite(bytes, length, 1, stream) == 1;
}

}  // namespace

bool MeshFile::copyBytes(std::uint64_t offset, std::uint64_t length, std::FILE* stream) const {
    if (file) return platform::copyRange(file.get(), offset, length, stream);
    return writeAll(stream, buffer.data.get() + offset, static_cast<std::size_t>(length));
}

// A failed write's reason is the system's last one until anything else
// fails, so it is taken at once.
bool MeshFile::writeMerged(const MaterialViews& text, std::FILE* out, IoFailure& why) const {
    const auto failed = [&why] {
        why = IoFailure{IoStep::Write, platform::lastSystemError()};
        return false;
    };
    if (!copyBytes(0, materialSectionOffset, out)) return failed();
    // The section is read a third time, now straight into the writer.
    MergedSectionWriter section(text, kind, out);
    if (!walkMaterials(section)) return false;
    if (!section.finish()) {
        why = section.meshChanged() ? IoFailure{IoStep::Read, 0} : section.failure();
        return false;
    }
    if (!copyBytes(materialSectionEnd, size - materialSectionEnd, out)) return failed();
    return true;
}

MergeResult MeshFile::loadAndCheck(const char* meshPath, const MaterialViews& text, const MergeListener& listener) {
    textChangesNothing = false;
    if (!load(meshPath, Materials::CheckOnly)) return MergeResult::Failed;
    return checkLoaded(text, listener);
}

MergeResult MeshFile::checkLoaded(const MaterialViews& text, const MergeListener& listener) {
    MergeCheck check(text, listener, layout::hasMaterialType(kind) ? TypeField::Stored : TypeField::Absent,
                     layout::hasExtraTrailer(kind, version));
    check.checkGeomCount(lodCounts.size());
    if (check.result() != MergeResult::Done) return check.result();
    if (!walkMaterials(check)) return MergeResult::Failed;
    textChangesNothing = check.changesNothing(materialSectionEnd - materialSectionOffset);
    return check.result();
}

MergeResult MeshFile::checkMaterials(const char* meshPath, const MaterialViews& text, const MergeListener& listener) {
    return loadAndCheck(meshPath, text, listener);
}

// Held from before the read until the new bytes are in place: a second
// writer of this file waits, then reads what this one wrote.
bool MeshFile::lockForRewrite(const char* meshPath, ReplacementFile& replacement) {
    if (replacement.lockTarget(meshPath)) return true;
    detailMessage(meshPath, detail::ioFailure(replacement.failure()));
    return false;
}

MergeResult MeshFile::writeReplacement(const char* meshPath, const MaterialViews& text, const MergeListener& listener,
                                       ReplacementFile& replacement) {
    if (!lockForRewrite(meshPath, replacement)) return MergeResult::Failed;
    if (const MergeResult result = loadAndCheck(meshPath, text, listener); result != MergeResult::Done) return result;
    return writeChecked(meshPath, text, replacement);
}

MergeResult MeshFile::writeChecked(const char* meshPath, const MaterialViews& text, ReplacementFile& replacement) {
    if (!replacement.begin(meshPath, ReplacementFile::Mode::Binary))
        return createFailed(meshPath, replacement.failure());
    IoFailure why;
    const bool written = writeMerged(text, replacement.stream(), why);
    if (!written && why.step == IoStep::None) return MergeResult::Failed;  // the mesh changed since the check
    // The mesh is closed before the temporary takes its place: Windows does
    // not rename over a file that is still open.
    file.reset();
    if (!written) return writeFailed(meshPath, why);
    return MergeResult::Done;
}

MergeResult MeshFile::applyMaterials(const char* meshPath, const MaterialViews& text, const MergeListener& listener) {
    ReplacementFile replacement;
    if (const MergeResult result = writeReplacement(meshPath, text, listener, replacement); result != MergeResult::Done)
        return result;
    return commitSynced(meshPath, replacement);
}

MergeResult MeshFile::applyMaterials(const char* meshPath, const MaterialViews& text, const MergeListener& listener,
                                     DeferredPublish& deferred) {
    deferred.waiting = false;
    if (!lockForRewrite(meshPath, deferred.file)) return MergeResult::Failed;
    if (const MergeResult result = loadAndCheck(meshPath, text, listener); result != MergeResult::Done) return result;
    return finishDeferred(meshPath, text, deferred);
}

MergeResult MeshFile::applyMaterials(const char* meshPath, const TextOfMesh& makeText, const MergeListener& listener,
                                     DeferredPublish& deferred) {
    deferred.waiting = false;
    if (!lockForRewrite(meshPath, deferred.file)) return MergeResult::Failed;
    textChangesNothing = false;
    if (!load(meshPath, Materials::CheckOnly)) return MergeResult::Failed;
    const MaterialViews* text = makeText(*this);
    if (text == nullptr) {
        file.reset();
        return MergeResult::Unchanged;
    }
    if (const MergeResult result = checkLoaded(*text, listener); result != MergeResult::Done) return result;
    return finishDeferred(meshPath, *text, deferred);
}

MergeResult MeshFile::checkMaterials(const char* meshPath, const TextOfMesh& makeText, const MergeListener& listener) {
    textChangesNothing = false;
    if (!load(meshPath, Materials::CheckOnly)) return MergeResult::Failed;
    const MaterialViews* text = makeText(*this);
    if (text == nullptr) return MergeResult::Unchanged;
    return checkLoaded(*text, listener);
}

MergeResult MeshFile::finishDeferred(const char* meshPath, const MaterialViews& text, DeferredPublish& deferred) {
    if (textChangesNothing) {
        file.reset();
        return MergeResult::Unchanged;
    }
    if (const MergeResult result = writeChecked(meshPath, text, deferred.file); result != MergeResult::Done)
        return result;
    return finishDeferredFile(meshPath, deferred);
}

bool MeshFile::publishDeferred(const char* meshPath, DeferredPublish& deferred) {
    const bool waiting = deferred.waiting;
    deferred.waiting = false;
    if (!waiting) {
        writeFailed(meshPath, {IoStep::Sync, deferred.syncFailure});
        return false;
    }
    if (deferred.file.publish(ReplacementFile::Durability::SyncedTogether)) return true;
    writeFailed(meshPath, deferred.file.failure());
    return false;
}

}  // namespace morv
