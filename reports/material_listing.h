// One mesh's materials as rows of the -listMaterials listing.
#pragma once

#include <string>

#include "common/archive_member.h"
#include "common/mesh_outcome.h"
#include "messages/console.h"

namespace morv {

enum class ListFormat {
    Csv,    // a row per name: mesh,geom,lod,material,field,index,value
    Jsonl,  // a JSON object per material, one a line
    Html,   // a page (report_page.h): a JSON array a mesh, the meshes separated by commas
};

// What a listing in format begins with: the CSV header, the page up to its
// data; nothing for JSON lines.
std::string listingHeader(ListFormat format);

// What a listing in format ends with: the rest of the page; nothing else.
std::string listingFooter(ListFormat format);

struct MeshListing {
    MeshOutcome outcome = MeshOutcome::Failed;  // Done when the mesh was read whole
    std::string rows;                           // its rows, when listed; empty otherwise
    HeldMessages messages;                      // what reading it printed (the load's warnings and failures)
};

// Reads meshPath (or, when member has an archive, that member, named
// meshPath) and renders its materials in format; geom, lod and material
// count from 0 in file order. Never throws: memory running out fails the
// mesh with the out-of-memory message.
MeshListing listMesh(const std::string& meshPath, ListFormat format, const ArchiveMemberRef& member = {});

}  // namespace morv
