#pragma once

#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Recorder/ControlCommand.hpp"
#include "AurenCore/Recorder/ControlResult.hpp"
#include "AurenCore/Base/Date.hpp"

namespace auren {

// A recorder's answer to one control request, kept in its status record.
struct ControlAck {
    std::string id{};  // the request's id
    ControlCommand command = ControlCommand::stop;
    ControlResult result = ControlResult::applied;
    std::optional<std::string> message{};  // why a request was ignored or rejected
    Date handledAt{};

    bool operator==(const ControlAck&) const = default;
};

void to_json(nlohmann::json& j, const ControlAck& value);
void fromJSON(const JSONReader& reader, ControlAck& value);

}  // namespace auren
