#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"

namespace auren {

// One line of a session's event journal (events.jsonl): numbered from 1,
// each one more than the one before.
struct ArchiveEvent {
    std::int64_t sequence = 1;
    Date at{};                // wall-clock time
    std::string kind;         // a MeetingEventKind string
    std::map<std::string, std::string> details{};

    bool operator==(const ArchiveEvent&) const = default;
};

void to_json(nlohmann::json& j, const ArchiveEvent& value);
void fromJSON(const JSONReader& reader, ArchiveEvent& value);
void readJSONMembers(JSONMembers& members, ArchiveEvent& value);

}  // namespace auren
