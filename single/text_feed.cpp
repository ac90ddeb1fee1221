/*
 * Streams a text's materials into a merge while counting nodes, levels and materials against the
 * earlier counts. nextMaterial() and finish() both go through readUntil(), which hands each part
 * to take() before acting on it, so a misplaced part ends the pass. restart() must reset the
 * stream and the counters together, or the two would disagree.
 */
#include "single/text_feed.h"

#include <cstdio>

#include "common/command_details.h"
#include "messages/console.h"
#include "messages/detail_texts.h"
#include "messages/message_texts.h"
#include "platform/platform.h"

namespace morv {

TextFeed::TextFeed(StreamedText& text, std::string_view path, std::size_t window)
    : text_(text), window_(window), counts_(text.counts), path_(path) {
    stream_.emplace(text.file.get(), text.length, window);
    feed_.counts = &counts_;
    // The callbacks hold this object's address, so the feed must not be called once the object is
    // gone.
    feed_.nextMaterial = [this] { return nextMaterial(); };
    feed_.material = [this]() -> const TextMaterial& { return stream_->material(); };
    feed_.finish = [this] { return finish(); };
    feed_.restart = [this] { return restart(); };
}

bool TextFeed::restart() {
    stream_.reset();
    if (std::fseek(text_.file.get(), 0, SEEK_SET) != 0) {
        streamMessage(text::fileOpenFailed);
        detailMessage(path_, detail::ioFailure(IoFailure{IoStep::Read, platform::lastSystemError()}));
        return false;
    }
    stream_.emplace(text_.file.get(), text_.length, window_);
    geoms_ = levels_ = level_ = materials_ = 0;
    inLevel_ = false;
    return true;
}

bool TextFeed::failed(bool readFailed) {
    streamMessage(text::fileOpenFailed);
    if (readFailed) detailMessage(path_, detail::ioFailure(stream_->failure()));
    else detailMessage(path_, detail::textChangedWhileRead);
    return false;
}

bool TextFeed::levelComplete() const { return !inLevel_ || materials_ == counts_.materialCount(level_); }

bool TextFeed::geomComplete() const {
    // With geoms_ at 0 there is no previous node to check, and geoms_ - 1 would wrap around.
    return levelComplete() && (geoms_ == 0 || levels_ == counts_.levelCount(geoms_ - 1));
}

bool TextFeed::take(Part part) {
    switch (part) {
    case Part::Geom:
        if (!geomComplete() || geoms_ == counts_.geomCount()) return failed(false);
        ++geoms_;
        levels_ = 0;
        inLevel_ = false;
        return true;
    case Part::Level:
        if (!levelComplete() || geoms_ == 0 || levels_ == counts_.levelCount(geoms_ - 1)) return failed(false);
        // Uses levels_ before it is raised: if the node's first level is 5 among all levels, its
        // second is 5 + 1 = 6.
        level_ = counts_.geomFirstLevel[geoms_ - 1] + levels_;
        ++levels_;
        materials_ = 0;
        inLevel_ = true;
        return true;
    case Part::Material:
        if (!inLevel_ || materials_ == counts_.materialCount(level_)) return failed(false);
        ++materials_;
        return true;
    case Part::End:
        if (!geomComplete() || geoms_ != counts_.geomCount()) return failed(false);
        return true;
    case Part::Failed: return failed(true);
    }
    return false;
}

bool TextFeed::readUntil(Part wanted, Part unexpected) {
    for (;;) {
        const Part part = stream_->next();
        if (!take(part)) return false;
        if (part == wanted) return true;
        if (part == unexpected) return failed(false);
    }
}

bool TextFeed::nextMaterial() { return readUntil(Part::Material, Part::End); }

// Nodes and levels without materials may still precede the end; they are counted on the way, while
// a further material is refused.
bool TextFeed::finish() { return readUntil(Part::End, Part::Material); }

}  // namespace morv
