#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

class UserDefaults;

// The review's playback rates, the one the user last chose and its label.
namespace ReviewPlaybackSpeed {

inline constexpr std::array<double, 4> rates = {1.0, 1.25, 1.5, 2.0};
inline constexpr double defaultRate = 1.0;
// The defaults key that holds the chosen rate, as a number.
inline constexpr std::string_view key = "reviewPlaybackRate";

// A stored value as a rate: a JSON number that is exactly one of `rates`;
// anything else (no value, a string, a Boolean, another number) gives 1.
double rate(const std::optional<nlohmann::json>& saved);
double load(const UserDefaults& defaults);
// Stores `rate` when it is one of `rates`; any other rate changes nothing.
void save(double rate, const UserDefaults& defaults);
// "1×", "1.25×", "1.5×", "2×": two decimals without their trailing zeros
// and full stop, then the multiplication sign.
std::string title(double rate);

}  // namespace ReviewPlaybackSpeed

}  // namespace auren
