#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "AurenContent/ReadingCache/ReadingMadePart.hpp"

namespace auren {

// Where the making of a reading meets the playback that plays it while it is
// made: the parts made so far, in any order, and how the making ended. It
// holds only the parts' addresses, never their files. Lives on the main
// executor; there are no locks.
class ReadingPartFeed {
public:
    // How the making of a reading ended.
    struct End {
        enum class Kind { finished, stopped, failed };

        Kind kind = Kind::finished;
        // The sentence shown to the user; only for `failed`.
        std::string message;

        static End finished() { return {Kind::finished, {}}; }
        static End stopped() { return {Kind::stopped, {}}; }
        static End failed(std::string message) { return {Kind::failed, std::move(message)}; }

        bool operator==(const End&) const = default;
    };

    // Called after every accepted change, once the change is stored; one
    // listener (setting it replaces the previous one).
    std::function<void()> onChange;

    // Every accepted part by its index.
    const std::map<std::int64_t, ReadingMadePart>& parts() const noexcept { return parts_; }
    // The part at `index`; null when it has not been accepted.
    const ReadingMadePart* part(std::int64_t index) const;
    // The reading's part count, from the first accepted part.
    std::optional<std::int64_t> total() const noexcept { return total_; }
    // How the making ended; none while it goes on.
    const std::optional<End>& end() const noexcept { return end_; }

    // Parts present without a gap from index 0.
    std::int64_t madeInOrder() const;
    // Seconds of those parts, each with the silence before it.
    double madeDuration() const;
    // The part count is known and every part is present.
    bool isComplete() const;

    // Accepts a part unless the feed is closed, its index is already held
    // (the first part given for an index wins) or its total differs from the
    // one already known. No range check: any index is stored.
    void add(ReadingMadePart part);
    // Closes the feed for good; the first end wins. The parts held stay.
    void finish(End end);

private:
    void changed();

    std::map<std::int64_t, ReadingMadePart> parts_;
    std::optional<std::int64_t> total_;
    std::optional<End> end_;
};

}  // namespace auren
