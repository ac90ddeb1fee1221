// The second pass over a text that streams, as the feed of a merge: its
// materials in set order, checked against the structure the first pass
// counted, so that a text changed in between is refused rather than merged.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "materialtext/material_text_reader.h"
#include "mesh/material_feed.h"

namespace morv {

class TextFeed {
public:
    // text after scanMaterialText returned Ready, read through a window of that
    // many bytes; both text and path must outlive the feed. Its failures print "ERROR! FILE OPEN FAILED!" and,
    // on standard error naming path, the system's reason or that the text
    // changed while it was read.
    TextFeed(StreamedText& text, std::string_view path, std::size_t window = TextLines::defaultWindow);

    const MaterialFeed& feed() const { return feed_; }

private:
    using Part = MaterialTextStream::Part;

    bool nextMaterial();
    bool finish();
    bool restart();
    // Takes part into the count; false after the message when it is not
    // where the counted structure has one.
    bool take(Part part);
    // Takes the text's parts up to wanted: true there; false once the text
    // failed, or after the message that it changed when unexpected came first.
    bool readUntil(Part wanted, Part unexpected);
    bool levelComplete() const;
    bool geomComplete() const;
    bool failed(bool readFailed);

    StreamedText& text_;
    std::size_t window_;
    std::optional<MaterialTextStream> stream_;
    const MaterialCounts& counts_;
    std::string_view path_;
    MaterialFeed feed_;
    std::size_t geoms_ = 0;      // nodes begun
    std::size_t levels_ = 0;     // levels begun in the last node
    std::size_t level_ = 0;      // the last level's index among all levels
    std::size_t materials_ = 0;  // materials in the last level
    bool inLevel_ = false;
};

}  // namespace morv
