// The text's side of a merge made while the text streams: its structure,
// counted ahead, and its materials handed out one at a time in set order.
#pragma once

#include <functional>

#include "model/streamed_text.h"

namespace morv {

// Plain callbacks rather than virtual functions, as in MergeListener.
struct MaterialFeed {
    const MaterialCounts* counts = nullptr;
    // Moves to the text's next material, which material() then gives until
    // the next call. False when the text could not give it (the feed has
    // printed why).
    std::function<bool()> nextMaterial;
    std::function<const TextMaterial&()> material;
    // After the last material: true when nothing but the structure counted
    // ahead follows; false (after the feed's message) otherwise.
    std::function<bool()> finish;
    // Back to the text's start, for a second merge after a first that only
    // checked; false (after the feed's message) when it cannot go back.
    std::function<bool()> restart;
    // When set, a material whose number of textures differs from the mesh's
    // is a structure that differs (the merge stops there, nothing is
    // written), rather than one that keeps the mesh's count.
    bool textureCountsMustMatch = false;
};

}  // namespace morv
