// The usage text, byte for byte, as old scripts read it: what the tool
// prints for a command line it does not know.
#pragma once

namespace morv::testing {

inline constexpr const char usageText[] =
    "-- MORV Mesh Material Tool v02 -- \n"
    "\n"
    "USAGE Examples:\n"
    "\n"
    " morvMaterials.exe -getMaterial   [meshFile] [materialFile]\n"
    " morvMaterials.exe -applyMaterial [meshFile] [materialFile]\n"
    "\n"
    " morvMaterials.exe -getMaterial myMesh.bundledMesh myMesh.bundledMesh.txt\n"
    " morvMaterials.exe -getMaterial myMesh.bundledMesh myMesh.txt\n"
    " morvMaterials.exe -applyMaterial myMesh.bundledMesh myMesh.txt\n"
    "\n";

}  // namespace morv::testing
