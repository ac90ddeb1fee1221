// One binary mesh file held in memory for the length of one command: the
// loader that walks its layout to the material section and parses every
// material, the hand-out of those materials, and their application back.
//
// Layout, little-endian and packed: a header (version at 4, geomCount at 21,
// then geomCount lodCounts), the vertex attributes, vertex and index blocks,
// a postIndexWord (not in SkinnedMesh), one geometry record per level with
// its tail, and then the material section: per level a materialCount and
// that many material blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "io/file_buffer.h"
#include "model/material_set.h"
#include "model/mesh_kind.h"

namespace morv {

class MeshFile {
public:
    FileBuffer buffer;                // the whole file as read
    MeshKind kind = MeshKind::Unknown;
    std::uint32_t version = 0;
    std::uint32_t geomCount = 0;
    std::vector<std::uint32_t> lodCounts;
    MaterialSet materials;            // the mesh's own materials, in file order
    std::uint64_t materialSectionEnd = 0;  // first byte after the last material block

    // Takes the kind from path, reads the file whole and parses it.
    // Returns 0 on success, with materialSectionOffset set to the offset of the
    // material section. Returns -1 on failure, with materialSectionOffset 0,
    // after printing one of: "ERROR! FILE OPEN FAILED!" (missing, empty or
    // unreadable file), the meshType error (a level in a kind other than
    // StaticMesh, BundledMesh or SkinnedMesh), or a "ERROR! Corrupt mesh
    // file: ..." message naming the field and offset that reach past the end.
    // The version warning and the unsupported-primitive message may come
    // before, and do not fail the load by themselves.
    int load(const char* path, std::uint64_t& materialSectionOffset);

    // The part of load that works on bytes already in buffer with kind set;
    // same results and messages, apart from the file open failure.
    int parse(std::uint64_t& materialSectionOffset);

    // Loads path and hands its materials to set: set takes the mesh's
    // structure, and every Material its type, shader, technique and textures.
    // Returns 0 on success; -1 when load failed (set is left as it was, and
    // load has printed its message).
    int extractMaterials(const char* path, MaterialSet& set);

    // Loads meshPath, checks that set has the mesh's structure, merges set's
    // names and types into the mesh's materials and replaces the file with its
    // first materialSectionOffset bytes, the new material section and the
    // bytes that followed the old one (written to a temporary in the same
    // directory, synced, and renamed over the mesh file).
    // Returns 0 when the file was replaced.
    // Returns -1 when load failed, when the file may not be written or no
    // temporary can be created ("ERROR! Could not create file!: ..."), or when
    // a write, the flush, the sync, the close or the rename failed ("ERROR!
    // Unable to write data to file"); the mesh file then keeps every byte.
    // Returns -2 when set's numbers of geometry nodes, levels or materials
    // differ from the mesh's (after the texture warnings of the materials
    // merged before the difference was found).
    int applyMaterials(const char* meshPath, const MaterialSet& set);

private:
    // Writes the material section of materials to stream; false when a write failed.
    bool writeMaterialSection(std::FILE* stream) const;
};

// Appends the material section of materials, as serialised for a mesh of the
// given kind and version, to out.
void appendMaterialSection(const MaterialSet& materials, MeshKind kind, std::uint32_t version,
                           std::vector<std::uint8_t>& out);

// The pieces of a material section, for writing it out as it is made: a
// level's materialCount, and one material block.
void appendMaterialCount(std::size_t count, std::vector<std::uint8_t>& out);
void appendMaterialBlock(const Material& material, MeshKind kind, std::uint32_t version,
                         std::vector<std::uint8_t>& out);

}  // namespace morv
