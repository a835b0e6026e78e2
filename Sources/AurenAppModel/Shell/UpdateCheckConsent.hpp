#pragma once

#include <optional>
#include <string_view>
#include <variant>

namespace auren {

// Whether the app may look for new versions on its own: the user's answer,
// asked once, on a launch after the first.
namespace UpdateCheckConsent {

// The answer (a Boolean; absent until the user answers). No update framework
// keeps a key of its own here: the app's updater reads this one.
inline constexpr std::string_view automaticChecksKey = "updateCheckAutomatically";
// True once the app has launched with updates available.
inline constexpr std::string_view launchedBeforeKey = "updateCheckLaunchedBefore";

// The stored answer, automatic checks on or off.
struct Answered {
    bool automatic = false;
    bool operator==(const Answered&) const = default;
};
// No answer on the first launch: ask nothing yet.
struct Wait {
    bool operator==(const Wait&) const = default;
};
// No answer on a later launch: ask now.
struct Ask {
    bool operator==(const Ask&) const = default;
};
using Launch = std::variant<Answered, Wait, Ask>;

Launch launch(std::optional<bool> answer, bool launchedBefore);

}  // namespace UpdateCheckConsent

}  // namespace auren
