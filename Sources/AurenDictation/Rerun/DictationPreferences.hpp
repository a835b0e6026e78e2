#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// The dictation settings as the desktop app keeps them in the user's
// defaults, read back by the tool: its history rerun takes them as today's
// settings, and its word fixes ask `aiFix` before the local model may answer.
struct DictationPreferences {
    // The defaults domain of the desktop app. On this system the app and the
    // tool share one store, defaults.json (UserDefaults::standard).
    static constexpr std::string_view appDomain = "ca.tavaro.auren.app";

    static constexpr std::string_view languageKey = "dictationLocale";
    static constexpr std::string_view removeFillersKey = "removeFillers";
    static constexpr std::string_view aiFixKey = "aiFixMisheard";
    static constexpr std::string_view spokenCodeKey = "spokenCode";
    static constexpr std::string_view spokenCodeBackticksKey = "spokenCodeBackticks";

    std::optional<std::string> language;  // the dictation language identifier; none when unsaved
    bool removeFillers = true;            // remove filler words
    bool aiFix = false;                   // let the local model fix misheard words
    bool spokenCode = true;               // write spoken paths and commands as code
    bool spokenCodeBackticks = true;      // wrap written code in backticks

    // The settings saved in `store`, read once: "dictationLocale" as a
    // non-empty string; "removeFillers", "spokenCode" and
    // "spokenCodeBackticks" only when they hold JSON booleans;
    // "aiFixMisheard" by `booleanReading`. Whatever is missing or of another
    // type takes the default above, and so does everything without a store
    // or with a file that is missing or cannot be read. Never fails.
    static DictationPreferences saved(const std::optional<UserDefaults>& store);
    // The user's own store (UserDefaults::standard), read through the file
    // layer of `env`.
    static DictationPreferences saved(const SystemEnv& env);

    // A stored value read as a yes or no the way the app's settings read
    // one: JSON true, a non-zero number, or the strings "true", "yes" and
    // "1" in any letter case are true; anything else, and nothing, is false.
    static bool booleanReading(const std::optional<nlohmann::json>& value);

    bool operator==(const DictationPreferences&) const = default;
};

}  // namespace auren
