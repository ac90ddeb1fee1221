// The loader over a file read in ranges gives exactly what it gives over the
// same bytes in memory: the result, every message (the field, offset, needed
// and remaining numbers of a corrupt file are judged against the file's
// size), both section offsets and the materials, for every length the file
// can be cut to and for windows down to one byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/mesh_messages.h"
#include "mesh/mesh_file.h"
#include "messages/console.h"
#include "platform/byte_source.h"
#include "platform/file_calls.h"
#include "platform/file_handle.h"
#include "tests/support/in_memory.h"
#include "tests/support/material_compare.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::GeomDesc;
using testing::LevelDesc;
using testing::MaterialDesc;
using testing::materialOf;
using testing::MeshDesc;

struct Parsed {
    bool parsed = false;
    std::string output;
    std::string details;
    std::uint64_t materialSectionOffset = 0;
    std::uint64_t materialSectionEnd = 0;
    MaterialSet materials;
};

// The messages are held in memory: a capture of standard output through a
// file, four times for every length, made the suite run past its time under
// Wine on a busy machine.
template <typename Parse>
Parsed capture(MeshFile& mesh, Parse parse) {
    Parsed p;
    HeldMessages held;
    {
        const MessageCapture capturing(held);
        p.parsed = parse();
    }
    p.output = held.output();
    p.details = held.details();
    p.materialSectionOffset = mesh.materialSectionOffset();
    p.materialSectionEnd = mesh.materialSectionEnd();
    p.materials = mesh.materials();
    return p;
}

Parsed inMemory(MeshKind kind, const std::vector<std::uint8_t>& bytes, std::size_t length) {
    MeshFile mesh;
    return capture(mesh, [&] { return testing::parseBytes(mesh, kind, bytes.data(), length); });
}

// size may claim more than the file holds, as when another process cuts the
// file short while it is read.
Parsed inRanges(MeshKind kind, const std::string& path, std::uint64_t size, std::size_t window) {
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) throw std::runtime_error("cannot open " + path);
    MeshFile mesh;
    ByteSource source = ByteSource::fileRanges(file.get(), size, window);
    return capture(mesh, [&] { return reported(mesh, mesh.parse(kind, source)); });
}

void expectSame(const Parsed& ranges, const Parsed& memory) {
    EXPECT_EQ(ranges.parsed, memory.parsed);
    EXPECT_EQ(ranges.output, memory.output);
    EXPECT_EQ(ranges.details, memory.details);
    EXPECT_EQ(ranges.materialSectionOffset, memory.materialSectionOffset);
    EXPECT_EQ(ranges.materialSectionEnd, memory.materialSectionEnd);
    testing::expectSameMaterials(ranges.materials, memory.materials);
}

// Every kind and record form, with tails to step over (static entries,
// skinned entries with their item counts), a name cut at a NUL, an empty
// level, and trailing bytes.
MeshDesc fixture(MeshKind kind, std::uint32_t version) {
    MeshDesc desc;
    desc.kind = kind;
    desc.version = version;
    desc.attributeCount = 2;
    desc.vertexCount = 5;
    desc.indexCount = 7;
    LevelDesc first;
    first.lodEntryCount = 2;
    first.skinnedItemCounts = {1, 0, 3};
    first.materials = {materialOf(7, "a.fx", "Base", {"t0.dds", std::string("cut\0here", 8)}, 1),
                       materialOf(7, "", "Base", {}, 1)};
    LevelDesc second;
    second.lodEntryCount = 1;
    second.skinnedItemCounts = {2};
    second.materials = {materialOf(7, "long/shader/name/of/some/length.fx", "Base", {"x.dds"}, 1)};
    desc.geoms = {GeomDesc{{first, LevelDesc{}}}, GeomDesc{{second}}};
    desc.trailingBytes = "after the section";
    return desc;
}

struct RangeCase {
    std::string name;
    MeshDesc desc;
};

std::vector<RangeCase> rangeCases() {
    std::vector<RangeCase> cases;
    for (const MeshKind kind : {MeshKind::StaticMesh, MeshKind::BundledMesh, MeshKind::SkinnedMesh})
        for (const std::uint32_t version : {4u, 11u})
            cases.push_back(
                {std::string(testing::extensionOf(kind) + 1) + "V" + std::to_string(version), fixture(kind, version)});
    testing::Entropy entropy(16);
    for (int i = 0; i < 6; ++i) cases.push_back({"Random" + std::to_string(i), testing::randomRoundTripMesh(entropy)});
    return cases;
}

class RangeReader : public ::testing::TestWithParam<RangeCase> {};

// The file is cut one byte at a time from its end down to nothing.
TEST_P(RangeReader, MatchesTheParseInMemoryAtEveryLength) {
    const MeshDesc& desc = GetParam().desc;
    const std::vector<std::uint8_t> bytes = testing::buildMesh(desc).bytes;
    testing::TempDir dir;
    const std::string path = dir.file(std::string("m") + testing::extensionOf(desc.kind));
    testing::writeBytes(path, bytes);
    ASSERT_TRUE(inMemory(desc.kind, bytes, bytes.size()).parsed) << "the whole file loads";
    for (std::size_t length = bytes.size() + 1; length-- > 0;) {
        std::filesystem::resize_file(path, length);
        const Parsed memory = inMemory(desc.kind, bytes, length);
        for (const std::size_t window : {std::size_t{1}, std::size_t{3}, ByteSource::defaultWindow}) {
            SCOPED_TRACE("length " + std::to_string(length) + ", window " + std::to_string(window));
            expectSame(inRanges(desc.kind, path, length, window), memory);
            if (HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Meshes, RangeReader, ::testing::ValuesIn(rangeCases()),
                         [](const ::testing::TestParamInfo<RangeCase>& param) { return param.param.name; });

// load opens the file itself and keeps it open for the rewrite to copy from.
TEST(RangeReaderLoad, LoadsAFileAsItsBytesParseAndKeepsItOpen) {
    const MeshDesc desc = fixture(MeshKind::StaticMesh, 11);
    const std::vector<std::uint8_t> bytes = testing::buildMesh(desc).bytes;
    testing::TempDir dir;
    const std::string path = dir.file("m.staticMesh");
    testing::writeBytes(path, bytes);
    MeshFile mesh;
    expectSame(capture(mesh, [&] { return reported(mesh, mesh.load(path.c_str())); }),
               inMemory(desc.kind, bytes, bytes.size()));
    EXPECT_TRUE(mesh.readsInRanges()) << "the file stays open, nothing of a file that can seek held whole";
    EXPECT_EQ(mesh.size(), bytes.size());
}

// A file that holds fewer bytes than its size said when it was opened (cut
// short by another process meanwhile) is unreadable, as a whole-file read of
// it would be, wherever the read comes to the missing bytes.
TEST(RangeReaderLoad, AFileCutShortWhileReadIsUnreadable) {
    const MeshDesc desc = fixture(MeshKind::SkinnedMesh, 10);
    const testing::BuiltMesh built = testing::buildMesh(desc);
    const std::vector<std::uint8_t>& bytes = built.bytes;
    testing::TempDir dir;
    const std::string path = dir.file("m.skinnedMesh");
    // The trailing bytes are never read, so the cuts lie before them.
    for (const std::size_t kept :
         {std::size_t{0}, std::size_t{30}, built.materialSectionOffset - 2, built.materialSectionEnd - 1}) {
        SCOPED_TRACE("kept " + std::to_string(kept));
        testing::writeBytes(path, bytes);
        std::filesystem::resize_file(path, kept);
        const Parsed p = inRanges(desc.kind, path, bytes.size(), 1);
        EXPECT_FALSE(p.parsed);
        EXPECT_EQ(p.output, "ERROR! FILE OPEN FAILED!\n");
        EXPECT_EQ(p.materialSectionOffset, 0u);
        EXPECT_EQ(p.materialSectionEnd, 0u);
        EXPECT_TRUE(p.materials.empty());
    }
}

// The reads of a file through the seam, as (offset, length).
std::vector<std::pair<std::uint64_t, std::size_t>> seenReads;

// The system's read-ahead asked for at each read: Onwards unless told.
std::vector<platform::ReadPattern> patternAtRead;
platform::ReadPattern pattern = platform::ReadPattern::Onwards;

bool recordingReadAt(std::FILE* stream, std::uint64_t offset, void* into, std::size_t length) {
    seenReads.emplace_back(offset, length);
    patternAtRead.push_back(pattern);
    return platform::systemFileCalls().readAt(stream, offset, into, length);
}

void recordingAdvice(std::FILE* stream, platform::ReadPattern advised) {
    pattern = advised;
    platform::systemFileCalls().adviseReads(stream, advised);
}

struct RecordsReads {
    RecordsReads() {
        seenReads.clear();
        patternAtRead.clear();
        pattern = platform::ReadPattern::Onwards;
        platform::fileCalls().readAt = &recordingReadAt;
        platform::fileCalls().adviseReads = &recordingAdvice;
    }
    ~RecordsReads() { platform::fileCalls() = platform::systemFileCalls(); }
    RecordsReads(const RecordsReads&) = delete;
    RecordsReads& operator=(const RecordsReads&) = delete;
};

// A listing's reads (the load with its section checked, then the walk that
// prints it): the header, the levels' records and the section, never a byte
// of the vertex or index blocks, and the section read once where it fits
// the window; in all at most 1.2 times the bytes the mesh has besides those
// blocks (the static entries stepped over are counted among them). The
// geometry is read with the system's read-ahead off (so that it does not
// bring the blocks in from the disk either), the section with it on.
TEST(RangeReaderLoad, ReadsTheHeaderRecordsAndSectionNeverTheVertexOrIndexData) {
    for (const MeshKind kind : {MeshKind::StaticMesh, MeshKind::BundledMesh, MeshKind::SkinnedMesh}) {
        SCOPED_TRACE(testing::extensionOf(kind));
        MeshDesc desc = fixture(kind, 11);
        desc.vertexStride = 32;
        desc.vertexCount = 20000;  // 640,000 bytes, ten times the window
        desc.indexCount = 40000;
        const testing::BuiltMesh built = testing::buildMesh(desc);
        testing::TempDir dir;
        const std::string path = dir.file(std::string("m") + testing::extensionOf(kind));
        testing::writeBytes(path, built.bytes);
        const std::uint64_t vertexStart = 25 + 4 * desc.geoms.size() + 4 + 8 * desc.attributeCount + 12;
        const std::uint64_t vertexEnd = vertexStart + std::uint64_t{desc.vertexCount} * desc.vertexStride;
        const std::uint64_t indexStart = vertexEnd + 4;  // after indexCount
        const std::uint64_t indexEnd = indexStart + std::uint64_t{desc.indexCount} * 2;
        std::size_t read = 0;
        {
            const RecordsReads recording;
            MeshFile mesh;
            ASSERT_TRUE(mesh.load(path.c_str(), MeshFile::Materials::CheckOnly));
            walk::CheckOnly sink;
            ASSERT_TRUE(mesh.walkMaterials(sink));
            ASSERT_EQ(mesh.materialSectionOffset(), built.materialSectionOffset) << "the reads gave the right bytes";
        }
        const auto overlaps = [](std::uint64_t offset, std::size_t length, std::uint64_t start, std::uint64_t end) {
            return offset < end && offset + length > start;
        };
        for (std::size_t i = 0; i < seenReads.size(); ++i) {
            const auto& [offset, length] = seenReads[i];
            const bool inSection = offset >= built.materialSectionOffset;
            EXPECT_EQ(patternAtRead[i], inSection ? platform::ReadPattern::Onwards : platform::ReadPattern::Scattered)
                << "the read of " << length << " bytes at " << offset;
            EXPECT_FALSE(overlaps(offset, length, vertexStart, vertexEnd) ||
                         overlaps(offset, length, indexStart, indexEnd))
                << "a read of " << length << " bytes at " << offset << " overlaps the vertex block [" << vertexStart
                << ", " << vertexEnd << ") or the index block [" << indexStart << ", " << indexEnd << ")";
            read += length;
        }
        const std::uint64_t needed = built.bytes.size() - (vertexEnd - vertexStart) - (indexEnd - indexStart);
        EXPECT_LE(read * 10, needed * 12) << read << " bytes read of " << needed;
    }
}

}  // namespace
}  // namespace morv
