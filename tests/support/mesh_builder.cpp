/*
 * Turns a mesh description into the bytes of a mesh file and, apart from that, into the material
 * tree a reader should get from those bytes; it also makes descriptions, random or fixed, to feed
 * both. buildMesh appends to one ByteWriter in file order: header, vertex and index data, the
 * geometry of all levels, then the materials of all levels. Kind and version decide which fields
 * are stored, and buildMesh and expectedMaterials must agree on that, since their results are
 * meant to be compared. Random descriptions depend solely on the numbers an Entropy hands out, so
 * the same seed gives the same mesh.
 */
#include "tests/support/mesh_builder.h"

#include "mesh/mesh_layout.h"

namespace morv::testing {
namespace {

// Fields follow each other without padding or alignment, so bytes.size() is at any time the file
// offset of the next field; buildMesh relies on that to record where the material section lies.
class ByteWriter {
public:
    std::vector<std::uint8_t> bytes;

    // Lowest byte first, whatever the byte order of the host: 0x01020304 is stored as 04 03 02 01.
    void word(std::uint32_t w) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(w >> shift));
    }
    void byte(std::uint8_t b) { bytes.push_back(b); }
    // The length prefix counts bytes, any NUL among them included, and no terminator follows.
    void name(const std::string& n) {
        word(static_cast<std::uint32_t>(n.size()));
        bytes.insert(bytes.end(), n.begin(), n.end());
    }
    // Deterministic, non-uniform filler standing in for geometry.
    void filler(std::uint64_t count, std::uint32_t seed) {
        // Unsigned arithmetic wraps modulo 2^32, so the stream is the same on any platform. The
        // low bits of such a generator repeat after short periods, which is why bits 16 to 23 are
        // taken.
        std::uint32_t x = seed * 2654435761u + 12345u;
        for (std::uint64_t i = 0; i < count; ++i) {
            x = x * 1103515245u + 12345u;
            bytes.push_back(static_cast<std::uint8_t>(x >> 16));
        }
    }
};

bool storesExtraTrailer(const MeshDesc& desc) { return layout::hasExtraTrailer(desc.kind, desc.version); }

void writeLevelGeometry(ByteWriter& out, const MeshDesc& desc, const LevelDesc& level) {
    const bool skinned = desc.kind == MeshKind::SkinnedMesh;
    // A SkinnedMesh's count is taken from the list itself, so it cannot differ from the number of
    // entries written below; lodEntryCount plays no part there.
    const std::uint32_t entries =
        skinned ? static_cast<std::uint32_t>(level.skinnedItemCounts.size()) : level.lodEntryCount;
    // A version 9 level starts with 8 words and the skipped word, 36 bytes; a version 10 level
    // with 6 words, 24 bytes, and lodWords[6] and [7] stay out of the file.
    const std::size_t lodWords = desc.version < 10 ? 8 : 6;
    for (std::size_t w = 0; w < lodWords; ++w) out.word(level.lodWords[w]);
    if (desc.version < 10) out.word(level.lodSkippedWord);
    out.word(entries);
    // The factor is widened to 64 bits first, so that a large count does not wrap the product. A
    // BundledMesh matches neither branch: its count is stored with no entry bytes after it.
    if (desc.kind == MeshKind::StaticMesh) out.filler(std::uint64_t{entries} * layout::staticEntrySize, entries);
    if (skinned) {
        for (std::uint32_t items : level.skinnedItemCounts) {
            // Each entry carries its own item count, so counts of {2, 0} give the word 2, two
            // items of filler, and a bare word 0.
            out.word(items);
            out.filler(std::uint64_t{items} * layout::skinnedItemSize, items);
        }
    }
}

// The builder's own serialisation of a material block, written apart from
// the product's (mesh/section_output.h) on purpose: it is the oracle the
// loader and the merges are checked against, so it shares none of their code.
void writeMaterial(ByteWriter& out, const MeshDesc& desc, const MaterialDesc& m) {
    // A negative type keeps its two's complement bits: -1 is stored as FF FF FF FF.
    if (layout::hasMaterialType(desc.kind)) out.word(static_cast<std::uint32_t>(m.type));
    out.name(m.shader);
    out.name(m.technique);
    out.word(static_cast<std::uint32_t>(m.textures.size()));
    for (const std::string& t : m.textures) out.name(t);
    for (std::uint32_t w : m.trailerWords) out.word(w);
    if (storesExtraTrailer(desc))
        for (std::uint32_t w : m.extraTrailerWords) out.word(w);
}

// Without a NUL, find returns npos and substr then takes the whole string, so "a\0b" becomes "a"
// while "ab" and "" stay as they are.
std::string cutAtNul(const std::string& s) { return s.substr(0, s.find('\0')); }

}  // namespace

BuiltMesh buildMesh(const MeshDesc& desc) {
    ByteWriter out;
    out.word(desc.headerWordA);
    out.word(desc.version);
    out.word(desc.headerWordB);
    out.word(desc.headerWordC);
    out.word(desc.headerWordD);
    out.byte(desc.headerByte);
    out.word(static_cast<std::uint32_t>(desc.geoms.size()));
    // The level counts of all geoms stand together ahead of any level: two geoms with 2 and 1
    // levels give the words 2, 2, 1, the first being the geom count.
    for (const GeomDesc& g : desc.geoms) out.word(static_cast<std::uint32_t>(g.levels.size()));
    out.word(desc.attributeCount);
    out.filler(std::uint64_t{desc.attributeCount} * layout::vertexAttributeSize, 1);
    out.word(desc.primitiveType);
    out.word(desc.vertexStride);
    out.word(desc.vertexCount);
    out.filler(std::uint64_t{desc.vertexStride} * desc.vertexCount, 2);
    out.word(desc.indexCount);
    out.filler(std::uint64_t{desc.indexCount} * layout::indexSize, 3);
    if (layout::hasPostIndexWord(desc.kind)) out.word(desc.postIndexWord);
    // Geometry and materials need two passes over the same nesting. Nothing in the file names the
    // level a material block belongs to; the order alone ties them, so both loops must walk geoms
    // and levels alike.
    for (const GeomDesc& g : desc.geoms)
        for (const LevelDesc& level : g.levels) writeLevelGeometry(out, desc, level);

    BuiltMesh built;
    built.materialSectionOffset = out.bytes.size();
    for (const GeomDesc& g : desc.geoms) {
        for (const LevelDesc& level : g.levels) {
            out.word(static_cast<std::uint32_t>(level.materials.size()));
            for (const MaterialDesc& m : level.materials) writeMaterial(out, desc, m);
        }
    }
    // Taken before the trailing bytes go in, so that the range from materialSectionOffset up to
    // this end holds the material counts and blocks alone. Without levels the two offsets are
    // equal.
    built.materialSectionEnd = out.bytes.size();
    out.bytes.insert(out.bytes.end(), desc.trailingBytes.begin(), desc.trailingBytes.end());
    built.bytes = std::move(out.bytes);
    return built;
}

MaterialSet expectedMaterials(const MeshDesc& desc) {
    MaterialSet set;
    for (const GeomDesc& g : desc.geoms) {
        // The reference holds because set grows again only in the next turn, after the last use of
        // geom; lod and material rest on the same rule. A geom or level without materials still
        // gets its node, so positions match the description.
        GeomNode& geom = set.emplace_back();
        for (const LevelDesc& level : g.levels) {
            LodNode& lod = geom.emplace_back();
            for (const MaterialDesc& m : level.materials) {
                Material& material = lod.emplace_back();
                // The description may carry a type that buildMesh leaves out for this kind; the
                // file then says nothing of it, and 0 is expected instead.
                material.type = layout::hasMaterialType(desc.kind) ? m.type : 0;
                material.shader = cutAtNul(m.shader);
                material.technique = cutAtNul(m.technique);
                for (const std::string& t : m.textures) material.textures.push_back(cutAtNul(t));
                material.trailerWords = m.trailerWords;
                if (storesExtraTrailer(desc)) material.extraTrailerWords = m.extraTrailerWords;
            }
        }
    }
    return set;
}

std::uint32_t Entropy::next() {
    if (fromBytes_) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = used_ < size_ ? bytes_[used_++] : 0;
            // Earlier bytes land higher: 01 02 03 04 gives 0x01020304, and 01 02 with nothing
            // after them gives 0x01020000. Running out of input is therefore no error.
            value = value << 8 | b;
        }
        return value;
    }
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

// A bound of 0 returns before next() is called, which avoids a division by zero and uses up no
// number.
std::uint32_t Entropy::below(std::uint32_t bound) { return bound == 0 ? 0 : next() % bound; }

std::string roundTripName(Entropy& entropy) {
    static const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./\\-%: \t";
    // Shapes 0 to 4 each lead to a special form below; 5 to 9 give a plain name of 1 to 40
    // characters, so about half of the names are plain.
    const std::uint32_t shape = entropy.below(10);
    std::size_t length = 0;
    if (shape == 0) return std::string();               // empty
    // Gives 512 to 1211 bytes, since below(700) ends at 699.
    if (shape == 1) length = 512 + entropy.below(700);  // over 511 bytes
    else length = 1 + entropy.below(40);
    std::string name;
    name.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char c = alphabet[entropy.below(static_cast<std::uint32_t>(alphabet.size()))];
        if (entropy.chance(3)) c = static_cast<char>(0x80 + entropy.below(0x80));  // high bytes inside
        name.push_back(c);
    }
    // The length is at least 1 here, so name[0] exists. The cast matters where char is signed: a
    // byte such as 0xC3 would be negative and wrongly count as a blank.
    if (static_cast<unsigned char>(name[0]) <= 0x20) name[0] = 'n';  // a leading blank would be dropped on reading
    if (shape == 2) name.append(1 + entropy.below(3), ' ');          // blanks at the end
    if (shape == 3) {  // a first letter in UTF-8: u-umlaut, Cyrillic De, CJK "box"
        static const char* const letters[] = {"\xC3\xBC", "\xD0\x94", "\xE7\xAE\xB1"};
        // Put in after the first byte was checked; each of these letters starts with a byte above
        // 0x20, so the rule on first bytes still holds.
        name.insert(0, letters[entropy.below(3)]);
    }
    if (shape == 4) name.insert(name.begin(), static_cast<char>(0x80 + entropy.below(0x80)));  // an 8-bit code page's
    return name;
}

// The order of the draws is part of the result: adding, removing or moving one changes the mesh
// that a given seed or fuzz input stands for.
MeshDesc randomRoundTripMesh(Entropy& entropy) {
    static const MeshKind kinds[] = {MeshKind::StaticMesh, MeshKind::BundledMesh, MeshKind::SkinnedMesh};
    static const std::uint32_t versions[] = {4, 5, 6, 10, 11, 12};
    MeshDesc desc;
    desc.kind = kinds[entropy.below(3)];
    desc.version = versions[entropy.below(6)];
    desc.headerWordA = entropy.next();
    desc.headerByte = static_cast<std::uint8_t>(entropy.next());
    desc.attributeCount = entropy.below(4);
    // A multiple of 4 from 0 to 32; with 0 the vertex block is empty whatever the vertex count.
    desc.vertexStride = 4 * entropy.below(9);
    desc.vertexCount = entropy.below(20);
    desc.indexCount = entropy.below(30);
    desc.postIndexWord = entropy.next();
    desc.geoms.resize(entropy.below(4));
    for (GeomDesc& g : desc.geoms) {
        g.levels.resize(entropy.below(4));
        for (LevelDesc& level : g.levels) {
            for (std::uint32_t& w : level.lodWords) w = entropy.next();
            level.lodSkippedWord = entropy.next();
            level.lodEntryCount = entropy.below(3);
            level.skinnedItemCounts.resize(entropy.below(3));
            for (std::uint32_t& items : level.skinnedItemCounts) items = entropy.below(3);
            level.materials.resize(entropy.below(4));
            for (MaterialDesc& m : level.materials) {
                // Half of the types are small, 0 to 7; the rest may be any 32-bit pattern,
                // negative values included.
                m.type = static_cast<std::int32_t>(entropy.chance(50) ? entropy.below(8) : entropy.next());
                // The file has no place for this type, so any other value would be lost on the way
                // through it. Resetting it after the draw leaves the sequence of numbers the same
                // for each kind.
                if (desc.kind == MeshKind::SkinnedMesh) m.type = 0;
                m.shader = roundTripName(entropy);
                m.technique = roundTripName(entropy);
                m.textures.resize(entropy.below(5));
                for (std::string& t : m.textures) t = roundTripName(entropy);
                for (std::uint32_t& w : m.trailerWords) w = entropy.next();
                // Where the words are not stored they stay zero, so the description holds nothing
                // here that the file lacks.
                if (layout::hasExtraTrailer(desc.kind, desc.version))
                    for (std::uint32_t& w : m.extraTrailerWords) w = entropy.next();
            }
        }
    }
    if (entropy.chance(30)) {
        desc.trailingBytes.resize(1 + entropy.below(64));
        for (char& c : desc.trailingBytes) c = static_cast<char>(entropy.next());
    }
    return desc;
}

// kind must be one of the three that randomRoundTripMesh draws, as the search has no other end.
// The emptiness tests come in this order because geoms[0] and levels[0] exist only once the
// earlier ones have passed.
MeshDesc meshOfKind(MeshKind kind, std::uint64_t seed) {
    for (;; ++seed) {
        Entropy entropy(seed);
        MeshDesc desc = randomRoundTripMesh(entropy);
        if (desc.kind != kind || desc.geoms.empty() || desc.geoms[0].levels.empty()) continue;
        if (!desc.geoms[0].levels[0].materials.empty()) return desc;
    }
}

const char* extensionOf(MeshKind kind) {
    // There is no default label, so a compiler can warn when an enumerator is added and not
    // handled here.
    switch (kind) {
    case MeshKind::StaticMesh: return ".staticMesh";
    case MeshKind::BundledMesh: return ".bundledMesh";
    case MeshKind::SkinnedMesh: return ".skinnedMesh";
    case MeshKind::CollisionMesh: return ".collisionMesh";
    case MeshKind::Unknown: break;
    }
    return ".mesh";
}

MaterialDesc materialOf(std::int32_t type, std::string shader, std::string technique, std::vector<std::string> textures,
                        std::uint32_t marks) {
    MaterialDesc m;
    m.type = type;
    m.shader = std::move(shader);
    m.technique = std::move(technique);
    m.textures = std::move(textures);
    // The place stays below 0x100, so the words of neighbouring marks do not overlap: marks 2
    // gives 0x200 to 0x205, marks 3 starts at 0x300.
    if (marks != 0) {
        for (std::uint32_t i = 0; i < 6; ++i) {
            m.trailerWords[i] = marks * 0x100 + i;
            m.extraTrailerWords[i] = 0xE0000000u + marks * 0x100 + i;
        }
    }
    return m;
}

MeshDesc crateExample() {
    const auto material = [](std::int32_t type, const char* shader, const char* technique,
                             std::vector<std::string> textures) {
        MaterialDesc m = materialOf(type, shader, technique, std::move(textures));
        m.trailerWords = {0, 24, 0, 36, 1, 0};
        m.extraTrailerWords = {0x3F800000, 0x3F800000, 0x3F800000, 0, 0, 0};
        return m;
    };
    MeshDesc desc;
    desc.kind = MeshKind::StaticMesh;
    desc.version = 11;
    desc.attributeCount = 3;  // position, normal, texture coordinate
    desc.vertexStride = 32;
    // 6 faces of 4 corners make 24 vertices, at 32 bytes each 768 bytes of filler; 6 faces of 2
    // triangles make the 36 indices.
    desc.vertexCount = 24;  // a box, four corners a face
    desc.indexCount = 36;   // two triangles a face
    desc.postIndexWord = 0;

    LevelDesc near;
    near.lodEntryCount = 2;
    // Six values for an array of eight: the last two become zero, and version 11 does not store
    // them.
    near.lodWords = {0, 0, 0, 0x3F000000, 0x3F000000, 0x3F000000};
    near.materials.push_back(material(0, "plain.fx", "Opaque", {"crate/wood_c.tga", "crate/wood_n.tga"}));
    near.materials.push_back(material(2, "plain.fx", "Glass", {"crate/glass.tga"}));
    LevelDesc far;
    far.lodEntryCount = 1;
    far.lodWords = {0, 0, 0, 0x3F000000, 0x3F000000, 0x3F000000};
    far.materials.push_back(material(0, "plain.fx", "Opaque", {"crate/wood_low.tga"}));
    LevelDesc shadow;
    shadow.lodEntryCount = 1;
    shadow.materials.push_back(material(-1, "shadow.fx", "Cast", {}));

    // The levels are copied in, giving level counts of 2 and 1 in the file.
    desc.geoms.push_back(GeomDesc{{near, far}});
    desc.geoms.push_back(GeomDesc{{shadow}});
    return desc;
}

}  // namespace morv::testing
