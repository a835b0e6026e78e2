#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/TextRepair/TextTidier.hpp"
#include "AurenDictation/OnDevice/OnDeviceModel.hpp"

namespace auren {

// The tidy-up of dictated text with the local model (the tool's `tidy
// --model apple`): its part size and time, and why a text cannot be tidied.
namespace OnDeviceTidy {

inline constexpr int partWords = 600;
inline constexpr std::chrono::seconds partTimeout{60};

// The general reason of OnDeviceFix; else, when CLD2 is sure of the text's
// language, OnDeviceFix's reason for that language's code; else none.
std::optional<std::string> unavailableReason(std::string_view text,
                                             const OnDeviceModel& model = *OnDeviceModel::shared(),
                                             const Environment& environment = processEnvironment());

// A tidier of `partWords`-word parts, `partTimeout` each, over the model
// (answered greedily, each part from the instructions alone).
TextTidier tidier(std::shared_ptr<OnDeviceModel> model = OnDeviceModel::shared());

}  // namespace OnDeviceTidy

}  // namespace auren
