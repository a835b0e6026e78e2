#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// The app's look: the desktop's own, or always light or dark. Stored in the
// user's settings under `key` as the raw value ("system", "light", "dark").
struct AppearanceChoice {
    enum class Case { system, light, dark };

    Case value = Case::system;

    static const AppearanceChoice system;
    static const AppearanceChoice light;
    static const AppearanceChoice dark;

    static constexpr std::string_view key = "appearance";

    // Every choice, in the order Settings lists them.
    static std::array<AppearanceChoice, 3> allCases();

    // The case whose raw value is exactly `raw`.
    static std::optional<AppearanceChoice> fromRawValue(std::string_view raw);
    // The stored choice: "light" and "dark" as named, anything else (or
    // nothing) `system`.
    static AppearanceChoice saved(const std::optional<std::string>& raw);
    static AppearanceChoice saved(const UserDefaults& defaults);
    void store(const UserDefaults& defaults) const;

    std::string_view rawValue() const;

    bool operator==(const AppearanceChoice&) const = default;
};

inline const AppearanceChoice AppearanceChoice::system{Case::system};
inline const AppearanceChoice AppearanceChoice::light{Case::light};
inline const AppearanceChoice AppearanceChoice::dark{Case::dark};

}  // namespace auren
