#pragma once

#include <string_view>

namespace auren {

class UserDefaults;

// Whether meetings capture the shared screen, as the user last chose it.
// The older key is read only until the user first changes the preference.
struct MeetingScreenPreference {
    static constexpr std::string_view key = "meetingScreenCapture";
    static constexpr std::string_view legacyKey = "meetingScreenCaptureDefault";

    // The Boolean under `key`, else the Boolean under `legacyKey`, else
    // false; a value of another type counts as missing.
    static bool enabled(const UserDefaults& defaults);
    // Stores `on` under `key` and removes `legacyKey`. Throws what the
    // defaults' update throws (a damaged or unwritable defaults file).
    static void set(bool on, const UserDefaults& defaults);
};

}  // namespace auren
