#pragma once

#include <optional>
#include <string>

#include "AurenStorage/Session/EventJournal.hpp"

namespace auren {

// A session's event journal as one read found it: the journal that read
// gave and the bytes it was decoded from (none when there was no journal
// file). A maintenance writer opened later with it reads the journal again
// under its writer lock and decodes it only when those bytes changed.
struct JournalSnapshot {
    EventJournal journal{};
    std::optional<std::string> bytes{};

    bool operator==(const JournalSnapshot&) const = default;
};

}  // namespace auren
