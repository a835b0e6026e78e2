#pragma once

#include <memory>
#include <optional>
#include <string>

#include "AurenContent/Reading/ReadableDocument.hpp"
#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenContent/ReadingLibrary/ReadingSource.hpp"
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

class ReadingController;

// What read-aloud sees of the Reading list: an entry by id, a reading
// added, whether one plays now and playing it on a player. The app's
// ReadingController answers through `over`. Main executor only.
class ReadAloudList {
public:
    virtual ~ReadAloudList() = default;

    virtual std::optional<ReadingEntry> entry(const UUID& id) const = 0;
    // The new entry's id; throws when the list refuses the reading.
    virtual Task<UUID> add(ReadingSource source, std::optional<std::string> voice, double speed,
                           std::optional<ReadableDocument> document) = 0;
    // Done with its file in place, or being made with its first part made.
    virtual bool canPlay(const UUID& id) const = 0;
    // False when the reading is gone or its finished file cannot be opened;
    // throws the player's error.
    virtual Task<bool> play(UUID id, std::optional<double> from, std::shared_ptr<ReadingPlayer> player) = 0;

    // The controller's own answers; the list holds it.
    static std::shared_ptr<ReadAloudList> over(std::shared_ptr<ReadingController> controller);
};

}  // namespace auren
