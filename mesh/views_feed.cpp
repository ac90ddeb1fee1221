#include "mesh/views_feed.h"

namespace morv {

ViewsFeed::ViewsFeed(const MaterialViews& views) : views_(views) {
    counts_.geomFirstLevel = views.geomFirstLevel;
    counts_.levelMaterials.reserve(views.levelFirstMaterial.size());
    for (std::size_t level = 0; level < views.levelFirstMaterial.size(); ++level)
        counts_.levelMaterials.push_back(views.materialCount(level));
    feed_.counts = &counts_;
    feed_.nextMaterial = [this] { return nextMaterial(); };
    feed_.material = [this]() -> const TextMaterial& { return current_; };
    // The structure is the views' own, so nothing can follow it.
    feed_.finish = [] { return true; };
    feed_.restart = [this] {
        next_ = 0;
        return true;
    };
}

bool ViewsFeed::nextMaterial() {
    // The merge asks only for as many materials as the counts hold.
    const MaterialView& view = views_.materials[next_++];
    current_.type = view.type;
    current_.shader = view.shader;
    current_.technique = view.technique;
    current_.textures.assign(
        views_.textures.begin() + static_cast<std::ptrdiff_t>(view.firstTexture),
        views_.textures.begin() + static_cast<std::ptrdiff_t>(view.firstTexture + view.textureCount));
    current_.line = 0;  // the whole read's origin knows the lines
    return true;
}

}  // namespace morv
