#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Base/Date.hpp"

namespace auren {

// How long dictations stay in the history. Stored in the user defaults under
// `defaultsKey` as the raw value ("off", "7", "30", "forever").
struct HistoryRetention {
    enum class Case { off, days7, days30, forever };

    Case value = Case::days30;

    static const HistoryRetention off;
    static const HistoryRetention days7;
    static const HistoryRetention days30;
    static const HistoryRetention forever;
    // The retention when nothing (or nothing known) is stored.
    static const HistoryRetention standard;

    static constexpr std::string_view defaultsKey = "historyRetention";

    // Every choice, in the order Settings lists them.
    static std::array<HistoryRetention, 4> allCases();

    // The case whose raw value is exactly `raw` ("Forever" is none).
    static std::optional<HistoryRetention> fromRawValue(std::string_view raw);
    // The stored setting: `standard` when absent or not a raw value.
    static HistoryRetention saved(const std::optional<std::string>& raw);

    std::string_view rawValue() const;
    std::string title() const;
    std::string footerText() const;
    // Whether new dictations are added to the history at all.
    bool records() const;
    // Dictations made before this moment are removed: a fixed number of
    // seconds before `now`, not calendar days. Absent when nothing expires.
    std::optional<Date> cutoff(Date now) const;

    bool operator==(const HistoryRetention&) const = default;
};

inline const HistoryRetention HistoryRetention::off{Case::off};
inline const HistoryRetention HistoryRetention::days7{Case::days7};
inline const HistoryRetention HistoryRetention::days30{Case::days30};
inline const HistoryRetention HistoryRetention::forever{Case::forever};
inline const HistoryRetention HistoryRetention::standard{Case::days30};

}  // namespace auren
