#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "AurenContent/ReadingCache/ReadingMadePart.hpp"
#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenContent/ReadingPlayback/ReadingPartFeed.hpp"
#include "AurenCore/Base/UUID.hpp"

namespace auren {

// The parts each reading being made has made so far, so that it can be
// heard before its book is joined: a reading's feed exists from its first
// part until its making ends, when it is closed with that end and
// forgotten (a player playing from it keeps it). Used on the main executor.
class ReadingPartFeeds {
public:
    // Told after each part added (read-aloud starts playing on it).
    std::function<void(const UUID& id)> onPartMade;

    std::shared_ptr<ReadingPartFeed> feed(const UUID& id) const;
    // Adds the part to the reading's feed, made first when there is none.
    void add(const ReadingMadePart& part, const UUID& id);
    // Closes and forgets the reading's feed: finished for a done entry,
    // failed with its message (else "Making it failed.") for a failed one,
    // stopped otherwise and without an entry.
    void ended(const UUID& id, const std::optional<ReadingEntry>& entry);

private:
    std::unordered_map<UUID, std::shared_ptr<ReadingPartFeed>> feeds_;
};

}  // namespace auren
