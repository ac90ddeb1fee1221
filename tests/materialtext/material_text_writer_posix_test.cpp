// A write that fails on the writer's own thread: the caller, which asks
// the stream's error state and the system's last code once the writer has
// gone, hears the same as when the writes fail in line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "materialtext/material_text_writer.h"

namespace morv {
namespace {

using Writes = MaterialTextWriter::Writes;

TEST(WriterOnAFullDevice, LeavesTheStreamFailedAndTheSystemsReason) {
    for (const Writes writes : {Writes::InLine, Writes::InBackground}) {
        SCOPED_TRACE(writes == Writes::InLine ? "in line" : "in the background");
        std::FILE* stream = std::fopen("/dev/full", "w");
        ASSERT_NE(stream, nullptr);
        {
            MaterialTextWriter out(stream, "m.staticMesh", writes);
            out.geom();
            out.lod();
            const std::string shader(100, 's');
            for (int m = 0; m < 40000; ++m) {  // some 5 MB: chunks for the thread
                out.shader(shader);
                out.technique("t");
                out.type(m);
                out.endMaterial();
            }
            errno = 0;  // what the caller's thread did last succeeded
        }
        const int reason = errno;
        EXPECT_NE(std::ferror(stream), 0);
        EXPECT_EQ(reason, ENOSPC);
        std::fclose(stream);
    }
}

}  // namespace
}  // namespace morv
