#pragma once

#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Recorder/RecorderWarningCode.hpp"

namespace auren {

// One warning shown while recording; `since` is when it was first raised.
struct RecorderWarning {
    RecorderWarningCode code{};
    std::string message{};
    Date since{};

    bool operator==(const RecorderWarning&) const = default;
};

void to_json(nlohmann::json& j, const RecorderWarning& value);
void fromJSON(const JSONReader& reader, RecorderWarning& value);

}  // namespace auren
