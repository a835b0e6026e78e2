/*
 * Collects made parts by index, in whatever order they arrive, and calls its listener after each
 * accepted part and once for the end. Progress counts only the unbroken run from part 0.
 */
#include "AurenContent/ReadingPlayback/ReadingPartFeed.hpp"

#include <limits>
#include <utility>

namespace auren {

const ReadingMadePart* ReadingPartFeed::part(std::int64_t index) const {
    const auto found = parts_.find(index);
    return found != parts_.end() ? &found->second : nullptr;
}

// With parts 0, 1 and 3 held this is 2; part 3 counts once 2 arrives.
std::int64_t ReadingPartFeed::madeInOrder() const {
    std::int64_t count = 0;
    while (count < std::numeric_limits<std::int64_t>::max() && parts_.contains(count)) ++count;
    return count;
}

double ReadingPartFeed::madeDuration() const {
    double seconds = 0;
    const std::int64_t made = madeInOrder();
    for (std::int64_t index = 0; index < made; ++index) {
        const ReadingMadePart& held = parts_.at(index);
        seconds += held.silenceBefore + held.duration;
    }
    return seconds;
}

bool ReadingPartFeed::isComplete() const { return total_.has_value() && *total_ == madeInOrder(); }

void ReadingPartFeed::add(ReadingMadePart part) {
    if (end_ || parts_.contains(part.index)) return;
    // The first accepted part fixes the total, and parts that disagree are dropped.
    if (total_ && *total_ != part.total) return;
    total_ = part.total;
    // Copied first because the part is moved from in the next call.
    const std::int64_t index = part.index;
    parts_.emplace(index, std::move(part));
    changed();
}

void ReadingPartFeed::finish(End end) {
    if (end_) return;
    end_ = std::move(end);
    changed();
}

void ReadingPartFeed::changed() {
    // A copy: the listener may replace or clear itself while it runs.
    const auto listener = onChange;
    if (listener) listener();
}

}  // namespace auren
