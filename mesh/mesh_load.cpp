// Walks a mesh file's geometry part to its material section and parses the
// materials. Geometry is stepped over by arithmetic on its counts, never
// read; every step goes through the bounded cursor.
#include <cstdio>
#include <cstring>
#include <string>

#include "mesh/byte_cursor.h"
#include "mesh/material_walk.h"
#include "mesh/mesh_file.h"
#include "mesh/mesh_kind_from_path.h"
#include "mesh/mesh_layout.h"
#include "platform/platform.h"

namespace morv {
namespace {

// Builds the MeshFile's own MaterialSet.
class SetSink {
public:
    explicit SetSink(MaterialSet& set) : set_(set) {}
    void geom(std::uint32_t levelCount) { set_.emplace_back().reserve(levelCount); }
    void level(std::uint32_t materialCount) { set_.back().emplace_back().reserve(materialCount); }
    void material(std::int32_t type) {
        current_ = &set_.back().back().emplace_back();
        current_->type = type;
    }
    void shader(std::string_view name) { current_->shader = name; }
    void technique(std::string_view name) { current_->technique = name; }
    void textureCount(std::uint32_t count) { current_->textures.reserve(count); }
    void texture(std::string_view name) { current_->textures.emplace_back(name); }
    void trailer(const walk::Words& words, const walk::Words* extra) {
        current_->trailerWords = words;
        if (extra != nullptr) current_->extraTrailerWords = *extra;
    }

private:
    MaterialSet& set_;
    Material* current_ = nullptr;
};

// Steps over one level's geometry record and its tail. Returns false once
// the cursor has failed.
bool skipLevelGeometry(ByteCursor& cursor, MeshKind kind, std::uint32_t version) {
    const std::uint32_t recordSize = layout::lodRecordSize(version);
    const auto* record = cursor.take("lodGeometryRecord", 1, recordSize);
    if (record == nullptr) return false;
    const std::uint32_t lodEntryCount = layout::decodeWord(record + recordSize - layout::wordSize);
    if (kind == MeshKind::StaticMesh) {
        cursor.skip("staticEntries", lodEntryCount, layout::staticEntrySize);
    } else if (kind == MeshKind::SkinnedMesh) {
        if (!cursor.canHold("skinnedEntries", lodEntryCount, layout::wordSize)) return false;
        for (std::uint32_t e = 0; e < lodEntryCount && cursor.ok(); ++e) {
            const std::uint32_t itemCount = cursor.readU32("skinnedItemCount");
            cursor.skip("skinnedItems", itemCount, layout::skinnedItemSize);
        }
    }
    return cursor.ok();
}

// Walks the material section (walk(sink) for the sink keep asks for) into
// materials, which stays empty unless the whole section was kept.
template <typename Walk>
bool walkKeeping(MeshFile::Materials keep, MaterialSet& materials, Walk walk) {
    materials.clear();
    if (keep == MeshFile::Materials::CheckOnly) {
        walk::CheckOnly sink;
        return walk(sink);
    }
    SetSink sink(materials);
    if (walk(sink)) return true;
    materials.clear();
    return false;
}

// The geometry part is read field by field (a few hints join neighbours
// into one read): its large blocks are stepped over, so none of their bytes
// is read. The material section after it is read through the source's
// window again.
class ExactReads {
public:
    explicit ExactReads(ByteSource& source) : source_(source), was_(source.readsExactly()) { source.readExactly(true); }
    ~ExactReads() { source_.readExactly(was_); }
    ExactReads(const ExactReads&) = delete;
    ExactReads& operator=(const ExactReads&) = delete;

private:
    ByteSource& source_;
    bool was_;
};

// The fixed header up to and with geomCount.
constexpr std::uint64_t fixedHeaderSize = 25;

}  // namespace

bool MeshFile::load(const char* path, Materials keep) {
    materials_.clear();
    if (!loadUpToMaterials(path)) return false;
    const std::vector<MeshNotice> warnings = notices_;
    const bool loaded = walkKeeping(keep, materials_, [this](auto& sink) { return loadMaterials(sink); });
    notices_.insert(notices_.begin(), warnings.begin(), warnings.end());
    return loaded;
}

bool MeshFile::loadUpToMaterials(const char* path) {
    notices_.clear();
    materialSectionOffset_ = 0;
    materialSectionEnd_ = 0;
    name_ = path;
    kind_ = meshKindFromPath(path);
    const auto unreadable = [this](const IoFailure& why) {
        MeshNotice notice;
        notice.kind = MeshNotice::Kind::Unreadable;
        notice.why = why;
        notices_.push_back(notice);
        return false;
    };
    if (*path == '\0') return unreadable({IoStep::EmptyPath, 0});
    loaded_.reset();
    file_.reset(platform::openForReading(path));
    if (!file_) return unreadable({IoStep::Open, platform::lastSystemError()});
    // Unbuffered: positioned reads bypass the stream, and finding the length
    // must not read ahead.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    std::uint64_t length = 0;
    if (platform::fileLength(file_.get(), length)) {
        // An empty file is unreadable, as a read of one zero-byte item delivers nothing.
        if (length == 0) return unreadable({IoStep::Empty, 0});
        ByteSource& source = loaded_.emplace(ByteSource::fileRanges(file_.get(), length));
        // The geometry's blocks, stepped over, are not read ahead either;
        // the material section and what follows it (read, or copied by a
        // rewrite) are.
        platform::adviseReads(file_.get(), platform::ReadPattern::Scattered);
        const bool parsed = parseUpToMaterials(source);
        platform::adviseReads(file_.get(), platform::ReadPattern::Onwards);
        if (parsed) return true;
        noteReadFailure(source);
        return false;
    }
    // A pipe cannot be read in ranges: it is read to its end.
    IoFailure why;
    if (!buffer_.readWhole(file_.get(), why)) return unreadable(why);
    file_.reset();
    return parseUpToMaterials(loadedBytes());
}

void MeshFile::noteReadFailure(const ByteSource& source) const {
    if (!source.readFailed()) return;
    const std::uint32_t code = source.readFailureCode();
    MeshNotice notice;
    notice.kind = MeshNotice::Kind::ReadFailed;
    notice.why = IoFailure{code != 0 ? IoStep::Read : IoStep::ShortRead, code};
    notices_.push_back(notice);
}

void MeshFile::noteCursorFailure(const CursorFailure& failure, bool placed) const {
    MeshNotice notice;
    notice.kind = MeshNotice::Kind::CursorFailed;
    notice.cursor = failure;
    notice.placed = placed;
    notices_.push_back(notice);
}

bool MeshFile::parseSection(ByteSource& source, Materials keep) {
    materials_.clear();
    notices_.clear();
    if (!parseUpToMaterials(source)) return false;
    return walkKeeping(keep, materials_, [this, &source](auto& sink) { return walkSection(source, sink); });
}

bool MeshFile::parse(MeshKind kind, ByteSource& source, Materials keep) {
    file_.reset();
    buffer_ = FileBuffer{};
    loaded_.reset();
    name_.clear();
    kind_ = kind;
    return parseSection(source, keep);
}

bool MeshFile::parse(MeshKind kind, FileBuffer bytes, Materials keep) {
    file_.reset();
    buffer_ = std::move(bytes);
    loaded_.reset();
    name_.clear();
    kind_ = kind;
    return parseSection(loadedBytes(), keep);
}

ByteSource& MeshFile::loadedBytes() const {
    if (!loaded_) {
        if (file_) loaded_.emplace(ByteSource::fileRanges(file_.get(), size_));
        else loaded_.emplace(ByteSource::inMemory(buffer_.data.get(), buffer_.size));
    }
    return *loaded_;
}

bool MeshFile::parseUpToMaterials(ByteSource& source) {
    materialSectionOffset_ = 0;
    materialSectionEnd_ = 0;
    lodCounts_.clear();
    size_ = source.size();
    const ExactReads exact(source);
    ByteCursor cursor(source);
    const auto fail = [&]() {
        noteCursorFailure(cursor.failure(), true);
        return false;
    };

    cursor.prefetch(fixedHeaderSize);
    cursor.readU32("headerWordA");
    version_ = cursor.readU32("version");
    if (!cursor.ok()) return fail();
    if (version_ != 4 && version_ != 6 && version_ != 10 && version_ != 11) {
        MeshNotice notice;
        notice.kind = MeshNotice::Kind::UnexpectedVersion;
        notice.value = version_;
        notices_.push_back(notice);
    }

    cursor.skip("headerWords", 3, layout::wordSize);
    cursor.readU8("headerByte");
    geomCount_ = cursor.readU32("geomCount");
    cursor.prefetch(std::uint64_t{geomCount_} * layout::wordSize + layout::wordSize);  // with attributeCount
    const auto* lodCountBytes = cursor.take("lodCounts", geomCount_, layout::wordSize);
    if (lodCountBytes == nullptr) return fail();
    lodCounts_.resize(geomCount_);
    for (std::uint32_t g = 0; g < geomCount_; ++g)
        lodCounts_[g] = layout::decodeWord(lodCountBytes + layout::wordSize * g);

    const std::uint32_t attributeCount = cursor.readU32("attributeCount");
    // The attributes, primitiveType, vertexStride and vertexCount.
    cursor.prefetch(std::uint64_t{attributeCount} * layout::vertexAttributeSize + 3 * layout::wordSize);
    cursor.skip("vertexAttributes", attributeCount, layout::vertexAttributeSize);
    const std::uint64_t primitiveTypeOffset = cursor.offset();
    const std::uint32_t primitiveType = cursor.readU32("primitiveType");
    if (!cursor.ok()) return fail();
    if (primitiveType != layout::triangleList) {
        MeshNotice notice;
        notice.kind = MeshNotice::Kind::UnsupportedPrimitive;
        notice.value = primitiveType;
        notice.offset = primitiveTypeOffset;
        notices_.push_back(notice);
    }

    const std::uint32_t vertexStride = cursor.readU32("vertexStride");
    const std::uint32_t vertexCount = cursor.readU32("vertexCount");
    cursor.skip("vertexData", vertexCount, vertexStride);
    const std::uint32_t indexCount = cursor.readU32("indexCount");
    cursor.skip("indexData", indexCount, layout::indexSize);
    if (geomCount_ > 0 && lodCounts_[0] > 0)  // the first level's record with the word before it
        cursor.prefetch((layout::hasPostIndexWord(kind_) ? layout::wordSize : 0) + layout::lodRecordSize(version_));
    if (layout::hasPostIndexWord(kind_)) cursor.readU32("postIndexWord");
    if (!cursor.ok()) return fail();

    for (std::uint32_t g = 0; g < geomCount_; ++g) {
        for (std::uint32_t level = 0; level < lodCounts_[g]; ++level) {
            if (!isHandledKind(kind_)) {
                MeshNotice notice;
                notice.kind = MeshNotice::Kind::UnsupportedKind;
                notice.meshKind = kind_;
                notices_.push_back(notice);
                return false;
            }
            if (!skipLevelGeometry(cursor, kind_, version_)) return fail();
        }
    }
    sectionStart_ = cursor.offset();
    return true;
}

}  // namespace morv
