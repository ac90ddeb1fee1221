// One mesh's fate in every batch command (-getMaterials, -applyMaterials,
// -replaceNames, -restoreMeshes, --fix-case), from its work through the
// publisher to its report line; in the reports (-listMaterials,
// -checkTextures), Done or Failed: the mesh was read, or not.
#pragma once

namespace morv {

enum class MeshOutcome {
    Waiting,      // its new bytes wait in their file for the publisher; told as failed if never published
    Done,         // written (-replaceNames: its names changed; -restoreMeshes: restored)
    Unchanged,    // nothing to change: the file is left alone
    Kept,         // left as it is on purpose: an export found an edited text, a restore a mesh changed since
    WouldChange,  // a dry run found changes, nothing written
    Failed,       // after its messages: nothing written
};

}  // namespace morv
