/*
 * Runs meshKindFromPath over a table of paths, one test per row, and compares the result with the
 * row's kind.
 */
#include "mesh/mesh_kind_from_path.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

namespace morv {
namespace {

struct KindCase {
    const char* name;
    const char* path;
    MeshKind kind;
};

class MeshKindFromPath : public ::testing::TestWithParam<KindCase> {};

// Case is ignored, but the extension has to match as a whole: "x.SKINNEDMESH" is accepted, while
// "box.Static" and "box.StaticMesh " with its trailing space give Unknown.
TEST_P(MeshKindFromPath, GivesTheKindOfTheLastExtension) {
    EXPECT_EQ(meshKindFromPath(GetParam().path), GetParam().kind);
}

// A dot at position 0 starts no extension, so ".SkinnedMesh" is Unknown and "a.SkinnedMesh" is
// not. A separator after the dot also rules a match out, as "v1.StaticMesh/box" shows, and of
// several dots the last one decides.
INSTANTIATE_TEST_SUITE_P(
    Paths, MeshKindFromPath,
    ::testing::Values(KindCase{"LowerCase", "box.staticmesh", MeshKind::StaticMesh},
                      KindCase{"ExactCase", "dir/box.StaticMesh", MeshKind::StaticMesh},
                      KindCase{"SeveralDots", "a.b.BundledMesh", MeshKind::BundledMesh},
                      KindCase{"UpperCase", "x.SKINNEDMESH", MeshKind::SkinnedMesh},
                      KindCase{"Collision", "wall.CollisionMesh", MeshKind::CollisionMesh},
                      KindCase{"FurtherExtension", "box.StaticMesh.bak", MeshKind::Unknown},
                      KindCase{"DotAtPositionZero", ".SkinnedMesh", MeshKind::Unknown},
                      KindCase{"DotAtPositionOne", "a.SkinnedMesh", MeshKind::SkinnedMesh},
                      KindCase{"NoDot", "StaticMesh", MeshKind::Unknown}, KindCase{"Empty", "", MeshKind::Unknown},
                      KindCase{"SingleDot", ".", MeshKind::Unknown}, KindCase{"EndsInDot", "box.", MeshKind::Unknown},
                      KindCase{"DotInDirectory", "v1.StaticMesh/box", MeshKind::Unknown},
                      KindCase{"ExtensionRunsThroughSeparator", "dir.Static/Mesh", MeshKind::Unknown},
                      KindCase{"PrefixOfKind", "box.Static", MeshKind::Unknown},
                      KindCase{"TrailingSpace", "box.StaticMesh ", MeshKind::Unknown}),
    testing::CaseName());

}  // namespace
}  // namespace morv
