// A text held whole (read into memory, or made from a mesh's own names) as
// the feed of the one merge: its structure and its materials in set order.
#pragma once

#include <cstddef>

#include "mesh/material_feed.h"
#include "model/material_views.h"
#include "model/streamed_text.h"

namespace morv {

class ViewsFeed {
public:
    // views and the bytes they view must outlive the feed.
    explicit ViewsFeed(const MaterialViews& views);
    ViewsFeed(const ViewsFeed&) = delete;
    ViewsFeed& operator=(const ViewsFeed&) = delete;

    const MaterialFeed& feed() const { return feed_; }

private:
    bool nextMaterial();

    const MaterialViews& views_;
    MaterialCounts counts_;
    TextMaterial current_;
    std::size_t next_ = 0;  // index of the material nextMaterial gives next
    MaterialFeed feed_;
};

}  // namespace morv
