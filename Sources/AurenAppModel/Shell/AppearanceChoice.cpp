/*
 * Turns the look into its stored text and back. Reading runs from the defaults through the
 * optional string to an exact match against rawValue, so storing and loading share one spelling.
 * Absent or unknown text, such as "Dark" with a capital, ends as system.
 */
#include "AurenAppModel/Shell/AppearanceChoice.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

std::array<AppearanceChoice, 3> AppearanceChoice::allCases() { return {system, light, dark}; }

std::optional<AppearanceChoice> AppearanceChoice::fromRawValue(std::string_view raw) {
    for (const AppearanceChoice& choice : allCases())
        if (choice.rawValue() == raw) return choice;
    return std::nullopt;
}

AppearanceChoice AppearanceChoice::saved(const std::optional<std::string>& raw) {
    if (!raw) return system;
    return fromRawValue(*raw).value_or(system);
}

AppearanceChoice AppearanceChoice::saved(const UserDefaults& defaults) { return saved(defaults.string(key)); }

void AppearanceChoice::store(const UserDefaults& defaults) const { defaults.set(key, std::string(rawValue())); }

std::string_view AppearanceChoice::rawValue() const {
    switch (value) {
    case Case::system: return "system";
    case Case::light: return "light";
    case Case::dark: return "dark";
    }
    // Reached only by a value outside the enumerators, for instance one made by a cast.
    return "system";
}

}  // namespace auren
