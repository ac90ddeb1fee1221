/*
 * Counts under one mutex let Beside holders overlap, while an Alone holder waits for them to leave
 * and then keeps everyone else out.
 */
#include "engine/limit_retry.h"

namespace morv {

LimitRetry::Beside::Beside(LimitRetry& gate) : gate_(gate) {
    std::unique_lock lock(gate_.mutex_);
    gate_.changed_.wait(lock, [this] { return gate_.waiting_ == 0 && !gate_.alone_; });
    ++gate_.beside_;
}

LimitRetry::Beside::~Beside() {
    {
        const std::lock_guard lock(gate_.mutex_);
        --gate_.beside_;
    }
    gate_.changed_.notify_all();
}

LimitRetry::Alone::Alone(LimitRetry& gate) : gate_(gate) {
    std::unique_lock lock(gate_.mutex_);
    // Counted before waiting, so new Beside holders stay out; otherwise overlapping ones could
    // keep beside_ above zero indefinitely.
    ++gate_.waiting_;
    gate_.changed_.wait(lock, [this] { return gate_.beside_ == 0 && !gate_.alone_; });
    --gate_.waiting_;
    gate_.alone_ = true;
}

LimitRetry::Alone::~Alone() {
    {
        const std::lock_guard lock(gate_.mutex_);
        gate_.alone_ = false;
    }
    gate_.changed_.notify_all();
}

}  // namespace morv
