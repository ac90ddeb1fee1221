// Writes the shipped example mesh, examples/crate.staticMesh, from its
// description. Usage: morv_make_example <output path>
#include <cstdio>

#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.staticMesh>\n", argv[0]);
        return 2;
    }
    morv::testing::writeBytes(argv[1], morv::testing::buildMesh(morv::testing::crateExample()).bytes);
    return 0;
}
