// PostedMessages: an event target for tests that records what a graph posts to it.
#pragma once

#include "platform/dshow/interfaces.h"

#include <mutex>
#include <utility>
#include <vector>

namespace dshow::testing {

class PostedMessages final : public IEventTarget {
public:
    struct Posted {
        std::uint32_t message = 0;
        std::uintptr_t wParam = 0;
        std::intptr_t lParam = 0;
    };

    void Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        std::lock_guard lock(mutex_);
        posted_.push_back({message, wParam, lParam});
    }

    // What was posted since the last call.
    std::vector<Posted> Taken()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(posted_, {});
    }

private:
    std::mutex mutex_;
    std::vector<Posted> posted_;
};

} // namespace dshow::testing
