#pragma once

#include <cstdint>
#include <vector>

#include "AurenStorage/Session/ArchiveEvent.hpp"

namespace auren {

// What reading a session's event journal gives: the lines that counted, in
// file order, whether the file ended with a torn line, and how many lines
// were skipped as unreadable.
struct EventJournal {
    std::vector<ArchiveEvent> events{};
    bool tornTail = false;
    std::int64_t unreadableLines = 0;

    bool operator==(const EventJournal&) const = default;
};

}  // namespace auren
