#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

// Lets a review save what is still being typed or saved before its window
// goes: while such a save runs, every close is refused and no second save
// starts. Main thread only; the save runs in a task on the main executor.
class ReviewCloseGate {
public:
    struct Request {
        // Whether anything must be saved first.
        bool typed = false;
        // Saves it; a message when that failed.
        std::function<Task<std::optional<std::string>>()> save;
        // Closes the review after a save that worked.
        std::function<void()> close;
        // Keeps it open after a save that failed, with the message.
        std::function<void(const std::string&)> keep;
    };

    explicit ReviewCloseGate(std::shared_ptr<Executor> main)
        : main_(std::move(main)), saving_(std::make_shared<bool>(false)) {}

    // A save before a close runs.
    bool saving() const { return *saving_; }

    // Whether the window may close now: false while a save runs; true when
    // nothing must be saved; else the save starts and the answer is false,
    // the save's task then closing or keeping the review.
    bool shouldClose(Request request);

private:
    static Task<void> savedThenDecided(std::shared_ptr<bool> saving, Request request);

    std::shared_ptr<Executor> main_;
    std::shared_ptr<bool> saving_;
};

}  // namespace auren
