// The mesh loader reading a file in ranges against the same loader on the
// same bytes in memory: for any bytes, the same result, the same messages
// (every "Corrupt mesh file" number included), the same section offsets and
// the same materials. The first input byte chooses the kind, the second the
// window (1 to 64 bytes, or the tool's own); the rest is the file.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/mesh_messages.h"
#include "fuzz/fuzz_support.h"
#include "mesh/mesh_file.h"
#include "platform/byte_source.h"
#include "platform/file_handle.h"
#include "tests/support/in_memory.h"

namespace {

struct Parsed {
    bool parsed = false;
    std::string output;
    std::uint64_t materialSectionOffset = 0;
    std::uint64_t materialSectionEnd = 0;
    morv::MaterialSet materials;
};

// Standard output goes to a scratch file for the length of one parse.
class CapturedStdout {
public:
    CapturedStdout() : file_(open((morv::fuzz::scratchDir() + "/stdout").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600)) {
        MORV_FUZZ_CHECK(file_ >= 0);
    }

    template <typename Parse>
    std::string run(Parse parse) {
        std::fflush(stdout);
        const int saved = dup(1);
        MORV_FUZZ_CHECK(saved >= 0 && ftruncate(file_, 0) == 0 && dup2(file_, 1) == 1);
        parse();
        std::fflush(stdout);
        MORV_FUZZ_CHECK(dup2(saved, 1) == 1);
        close(saved);
        std::string text;
        char chunk[4096];
        for (off_t at = 0;;) {
            const ssize_t got = pread(file_, chunk, sizeof chunk, at);
            if (got <= 0) break;
            text.append(chunk, static_cast<std::size_t>(got));
            at += got;
        }
        return text;
    }

private:
    int file_;
};

template <typename Parse>
Parsed capture(morv::MeshFile& mesh, Parse parse) {
    static CapturedStdout out;
    Parsed p;
    p.output = out.run([&] { p.parsed = parse(); });
    p.materialSectionOffset = mesh.materialSectionOffset();
    p.materialSectionEnd = mesh.materialSectionEnd();
    p.materials = mesh.materials();
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    morv::fuzz::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const morv::MeshKind kinds[] = {morv::MeshKind::StaticMesh, morv::MeshKind::BundledMesh,
                                    morv::MeshKind::SkinnedMesh};
    const morv::MeshKind kind = kinds[data[0] % 3];
    const std::size_t window = data[1] >= 192 ? morv::ByteSource::defaultWindow : 1u + data[1] % 64u;
    const std::uint8_t* bytes = data + 2;
    const std::size_t length = size - 2;

    morv::MeshFile inMemory;
    const Parsed expected = capture(inMemory, [&] { return morv::testing::parseBytes(inMemory, kind, bytes, length); });

    const std::string path = morv::fuzz::scratchDir() + "/ranges" + morv::fuzz::extensionOf(kind);
    morv::fuzz::writeFile(path, bytes, length);
    morv::FileHandle file(std::fopen(path.c_str(), "rb"));
    MORV_FUZZ_CHECK(file != nullptr);
    morv::MeshFile inRanges;
    morv::ByteSource source = morv::ByteSource::fileRanges(file.get(), length, window);
    const Parsed actual = capture(inRanges, [&] { return morv::reported(inRanges, inRanges.parse(kind, source)); });

    MORV_FUZZ_CHECK(actual.parsed == expected.parsed);
    MORV_FUZZ_CHECK(actual.output == expected.output);
    MORV_FUZZ_CHECK(actual.materialSectionOffset == expected.materialSectionOffset);
    MORV_FUZZ_CHECK(actual.materialSectionEnd == expected.materialSectionEnd);
    MORV_FUZZ_CHECK(morv::fuzz::sameMaterials(actual.materials, expected.materials));
    return 0;
}
