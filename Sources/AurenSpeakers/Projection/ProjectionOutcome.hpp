#pragma once

#include <string>
#include <utility>
#include <variant>

namespace auren {

// What became of one journal entry in the replay (SpeakerProjection::Outcome).
struct ProjectionOutcome {
    // It no longer fits the run; `reason` is the text the editor shows.
    struct Stale {
        std::string reason;
        bool operator==(const Stale&) const = default;
    };
    // It took effect.
    struct Applied {
        bool operator==(const Applied&) const = default;
    };
    // A later revert took it back.
    struct Reverted {
        bool operator==(const Reverted&) const = default;
    };
    // It is a revert that took effect.
    struct Revert {
        bool operator==(const Revert&) const = default;
    };

    std::variant<Stale, Applied, Reverted, Revert> value;

    static ProjectionOutcome stale(std::string reason) { return {Stale{std::move(reason)}}; }
    static ProjectionOutcome applied() { return {Applied{}}; }
    static ProjectionOutcome reverted() { return {Reverted{}}; }
    static ProjectionOutcome revert() { return {Revert{}}; }

    bool operator==(const ProjectionOutcome&) const = default;
};

}  // namespace auren
