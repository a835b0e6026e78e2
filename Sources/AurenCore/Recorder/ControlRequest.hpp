#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Recorder/ControlCommand.hpp"
#include "AurenCore/Base/Date.hpp"

namespace auren {

// One request to a running recorder, the file control/<id>.json. The record
// checks nothing; the recorder's inbox decides which requests it accepts.
struct ControlRequest {
    std::int64_t schemaVersion = 1;
    std::string id{};  // upper-case UUID; also the file's name
    std::string sessionID{};
    ControlCommand command = ControlCommand::stop;
    std::optional<std::string> label{};  // a marker's text
    Date createdAt{};
    std::optional<std::uint64_t> sentAtNanos{};  // the sender's boot-time clock when it sent the request
    std::string sender{};                        // "cli" or "app"

    bool operator==(const ControlRequest&) const = default;
};

void to_json(nlohmann::json& j, const ControlRequest& value);
void fromJSON(const JSONReader& reader, ControlRequest& value);

}  // namespace auren
