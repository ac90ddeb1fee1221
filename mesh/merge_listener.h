// What checking a text's MaterialSet against a mesh and merging it finds,
// for callers that report more than the fixed messages on standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace morv {

// A place in a MaterialSet, each index counting from 0.
struct MaterialPlace {
    std::size_t geom = 0;
    std::size_t level = 0;
    std::size_t material = 0;
};

enum class CountKind {
    GeomNodes,  // place unused
    Levels,     // of the geometry node place.geom
    Materials,  // of the level place.geom, place.level
    Textures,   // of the material at place
};

struct CountDifference {
    CountKind kind;
    MaterialPlace place;
    std::size_t inText = 0;
    std::size_t inMesh = 0;
    std::size_t textLine = 0;  // where the material begins in the text, when the merge knows it; else 0
};

enum class MaterialField { Shader, Technique, Type, Texture };

// One value the merge changes in the mesh. Names are before and after; a
// type is typeBefore and typeAfter. The views are valid only during the call.
struct ValueChange {
    MaterialPlace place;
    MaterialField field = MaterialField::Shader;
    std::size_t texture = 0;  // the texture's index, for MaterialField::Texture
    std::string_view before;
    std::string_view after;
    std::int32_t typeBefore = 0;
    std::int32_t typeAfter = 0;
};

// Either call may be left empty: a caller gives only what it listens for.
struct MergeListener {
    // After the fixed message of a count that differs has been printed.
    std::function<void(const CountDifference&)> countDiffers;
    // Before the value is changed; only changes that reach the file are told
    // (a SkinnedMesh stores no type).
    std::function<void(const ValueChange&)> valueChanges;
};

}  // namespace morv
