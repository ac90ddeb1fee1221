// The "-applyMaterial" command: applies an edited material text to a mesh.
#pragma once

#include "common/command_result.h"
#include "common/mesh_outcome.h"
#include "materialtext/text_rules.h"
#include "safewrite/deferred_publish.h"

namespace morv {

// Reads materialPath as material text and applies it to meshPath, which is
// replaced safely (see rewriteMesh in single/mesh_rewrite.h).
// Done when the mesh file was rewritten.
// Failed after "ERROR! unable to readMaterialText" (the text could not
// be read; the mesh is not opened) or after "ERROR! Unable to update mesh
// file!" (the mesh did not load, its structure differs from the text's, it
// may not be written, or writing the new file failed; the mesh file keeps
// every byte). Standard error tells why and where: the system's reason for
// a file, the counts that differ with the line of the text, suspect lines
// of the text, and a text exported from a mesh of another name.
// Under TextRules::Strict a text with a suspect line fails after "ERROR!
// unable to readMaterialText" before the mesh is opened, and a texture count
// that differs fails as a structure that differs does.
CommandResult applyMaterial(const char* meshPath, const char* materialPath, TextRules rules = TextRules::Lenient);

// applyMaterial in two steps, for batches that make many rewrites durable
// with one sync. Step one does all of the above up to the new file, which it
// leaves finished but unpublished in deferred (see rewriteMeshDeferred).
// Waiting when the new file waits in deferred for publishAppliedMaterial;
// Unchanged when the text changes no byte of the mesh (after the same load
// and texture warnings): nothing is written or created, nothing waits;
// Failed after the same messages as applyMaterial (the mesh file keeps every byte).
MeshOutcome applyMaterialDeferred(const char* meshPath, const char* materialPath, DeferredPublish& deferred,
                                  TextRules rules = TextRules::Lenient);

// Step two: puts the file waiting in deferred in meshPath's place.
// Done when the mesh file was rewritten, as applyMaterial is;
// Failed after "ERROR! Unable to write data to file" and "ERROR! Unable to update
// mesh file!" when it could not be, or when nothing waits (the group's sync
// failed); the mesh file then keeps every byte.
MeshOutcome publishAppliedMaterial(const char* meshPath, DeferredPublish& deferred);

}  // namespace morv
