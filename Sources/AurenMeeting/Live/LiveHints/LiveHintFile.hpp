#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"

namespace auren {

// The content of a session's live-hints.json: the live corrections of one
// meeting in the order they were appended. A sealed file takes no more; an
// absent `sealed` means open, like false.
struct LiveHintFile {
    std::int64_t schemaVersion = 1;
    std::string sessionID;
    std::vector<LiveHint> hints{};
    std::optional<bool> sealed{};

    bool isSealed() const noexcept { return sealed.value_or(false); }

    bool operator==(const LiveHintFile&) const = default;
};

void to_json(nlohmann::json& j, const LiveHintFile& value);
void fromJSON(const JSONReader& reader, LiveHintFile& value);

}  // namespace auren
