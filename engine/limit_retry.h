// A low limit of open files slows a batch down, it never fails a mesh: a
// mesh whose work failed on the limit (a call of its worker refused with
// EMFILE or ENFILE, platform::openFileLimitSeen) is worked on once more,
// alone: the other workers finish the meshes they hold and start no new one
// until it is done, so that it runs with the fewest files open.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "platform/file_calls.h"

namespace morv {

class LimitRetry {
public:
    // Runs work() and returns its result; when failed(result) after a call
    // refused on the limit, returns the result of a second work() run alone.
    template <typename Work, typename Failed>
    auto run(Work work, Failed failed) {
        platform::clearOpenFileLimitSeen();
        {
            const Beside beside(*this);
            auto result = work();
            if (!failed(result) || !platform::openFileLimitSeen()) return result;
        }
        const Alone alone(*this);
        platform::clearOpenFileLimitSeen();
        return work();
    }

private:
    // A worker at work beside the others.
    class Beside {
    public:
        explicit Beside(LimitRetry& gate);
        Beside(const Beside&) = delete;
        Beside& operator=(const Beside&) = delete;
        ~Beside();

    private:
        LimitRetry& gate_;
    };
    // A worker at work with no other.
    class Alone {
    public:
        explicit Alone(LimitRetry& gate);
        Alone(const Alone&) = delete;
        Alone& operator=(const Alone&) = delete;
        ~Alone();

    private:
        LimitRetry& gate_;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t beside_ = 0;   // workers at work beside the others
    std::size_t waiting_ = 0;  // retries waiting to run alone: no new work starts meanwhile
    bool alone_ = false;       // a retry is running
};

}  // namespace morv
