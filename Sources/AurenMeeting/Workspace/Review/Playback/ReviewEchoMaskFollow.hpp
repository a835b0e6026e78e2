#pragma once

#include <optional>
#include <string>

namespace auren {

// Tells the review's player when the echo mask behind its microphone plan
// changed, so that only the plan is made again while it keeps playing.
struct ReviewEchoMaskFollow {
    // The echo mask the installed plan was made from.
    std::optional<std::string> identity;

    ReviewEchoMaskFollow() = default;
    explicit ReviewEchoMaskFollow(std::optional<std::string> identity) : identity(std::move(identity)) {}

    // A newly loaded player is ready with a plan made from `labels`.
    bool playerBecameReady(std::optional<std::string> labels) {
        identity = std::move(labels);
        return true;
    }

    // Whether the plan must be made again for the review's `current` mask;
    // never while the player is not ready (then nothing is stored).
    bool update(const std::optional<std::string>& current, bool playerReady) {
        if (!playerReady || current == identity) return false;
        identity = current;
        return true;
    }

    bool operator==(const ReviewEchoMaskFollow&) const = default;
};

}  // namespace auren
