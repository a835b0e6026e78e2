/*
 * Keeps one feed per reading in a map; `add` fills it, `feed` looks it up and `ended` closes it.
 */
#include "AurenAppModel/Reading/ReadingPartFeeds.hpp"

namespace auren {

std::shared_ptr<ReadingPartFeed> ReadingPartFeeds::feed(const UUID& id) const {
    const auto found = feeds_.find(id);
    return found == feeds_.end() ? nullptr : found->second;
}

void ReadingPartFeeds::add(const ReadingMadePart& part, const UUID& id) {
    // The lookup inserts a null pointer for a new id, filled in below.
    std::shared_ptr<ReadingPartFeed>& feed = feeds_[id];
    if (!feed) feed = std::make_shared<ReadingPartFeed>();
    feed->add(part);
    if (onPartMade) onPartMade(id);
}

void ReadingPartFeeds::ended(const UUID& id, const std::optional<ReadingEntry>& entry) {
    const auto found = feeds_.find(id);
    if (found == feeds_.end()) return;
    // Keeps the feed alive past the erase. It is forgotten before it is closed, so a lookup made
    // during `finish` finds none.
    const std::shared_ptr<ReadingPartFeed> feed = found->second;
    feeds_.erase(found);
    using State = ReadingEntry::State;
    if (entry && entry->state == State::failed) {
        feed->finish(ReadingPartFeed::End::failed(entry->message.value_or("Making it failed.")));
    } else if (entry && entry->state == State::done) {
        feed->finish(ReadingPartFeed::End::finished());
    } else {
        feed->finish(ReadingPartFeed::End::stopped());
    }
}

}  // namespace auren
