/*
 * Reads the settings from one look at the stored object. Two readings are used: storedBoolean
 * takes JSON booleans alone and leaves the default to its caller, while booleanReading turns any
 * value into a yes or no.
 */
#include "AurenDictation/Rerun/DictationPreferences.hpp"

#include <cctype>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace auren {

namespace {

// None stands for both a missing value and one of another type, so a stored 0 for "removeFillers"
// still ends as the default true.
std::optional<bool> storedBoolean(const std::optional<nlohmann::json>& object, std::string_view key) {
    const auto value = UserDefaults::valueIn(object, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

}  // namespace

bool DictationPreferences::booleanReading(const std::optional<nlohmann::json>& value) {
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    // Unsigned comes first because is_number_integer also holds for unsigned numbers; this way
    // large ones are read in their own type.
    if (value->is_number_unsigned()) return value->get<std::uint64_t>() != 0;
    if (value->is_number_integer()) return value->get<std::int64_t>() != 0;
    if (value->is_number_float()) return value->get<double>() != 0;
    if (value->is_string()) {
        std::string lowered = value->get<std::string>();
        // std::tolower is undefined for negative values other than EOF, which bytes beyond ASCII
        // can be where char is signed.
        for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lowered == "true" || lowered == "yes" || lowered == "1";
    }
    return false;
}

DictationPreferences DictationPreferences::saved(const std::optional<UserDefaults>& store) {
    DictationPreferences preferences;
    if (!store) return preferences;
    const auto object = store->object();
    if (auto language = UserDefaults::stringIn(object, languageKey); language && !language->empty())
        preferences.language = std::move(*language);
    preferences.removeFillers = storedBoolean(object, removeFillersKey).value_or(true);
    // Here a missing value means false, unlike the three strict settings around it, which fall
    // back to true.
    preferences.aiFix = booleanReading(UserDefaults::valueIn(object, aiFixKey));
    preferences.spokenCode = storedBoolean(object, spokenCodeKey).value_or(true);
    preferences.spokenCodeBackticks = storedBoolean(object, spokenCodeBackticksKey).value_or(true);
    return preferences;
}

DictationPreferences DictationPreferences::saved(const SystemEnv& env) { return saved(UserDefaults::standard(env)); }

}  // namespace auren
