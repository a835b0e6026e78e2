#pragma once

#include <string>
#include <string_view>

namespace auren {

// The name a summary record stores for the model that wrote it, and how
// people see that name. The local model keeps its stored name
// "apple-on-device" (summary.json files and their readers depend on it) and
// is shown as "the local model"; every other name is shown as it is.
namespace MeetingSummaryModelName {

inline constexpr std::string_view localOnDevice = "apple-on-device";

inline std::string displayName(std::string_view name) {
    return name == localOnDevice ? std::string("the local model") : std::string(name);
}

}  // namespace MeetingSummaryModelName

}  // namespace auren
