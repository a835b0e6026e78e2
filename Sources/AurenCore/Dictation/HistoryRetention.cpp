/*
 * Turns the history setting into its stored string, the texts shown for it, and the two decisions
 * drawn from it: whether new dictations are recorded and from which moment old ones expire.
 * Reading goes from saved through fromRawValue, which compares the stored string with rawValue of
 * each entry in allCases. The strings in rawValue therefore serve both directions, and changing
 * one makes settings stored with the old string fall back to standard.
 */
#include "AurenCore/Dictation/HistoryRetention.hpp"

#include <chrono>

namespace auren {

std::array<HistoryRetention, 4> HistoryRetention::allCases() {
    return {HistoryRetention{Case::off}, HistoryRetention{Case::days7}, HistoryRetention{Case::days30},
            HistoryRetention{Case::forever}};
}

std::optional<HistoryRetention> HistoryRetention::fromRawValue(std::string_view raw) {
    // A choice left out of allCases would still be given a raw value but could not be read back
    // from it.
    for (const auto retention : allCases()) {
        if (retention.rawValue() == raw) return retention;
    }
    return std::nullopt;
}

HistoryRetention HistoryRetention::saved(const std::optional<std::string>& raw) {
    if (!raw) return standard;
    return fromRawValue(*raw).value_or(standard);
}

std::string_view HistoryRetention::rawValue() const {
    switch (value) {
        case Case::off: return "off";
        case Case::days7: return "7";
        case Case::days30: return "30";
        case Case::forever: return "forever";
    }
    return {};
}

std::string HistoryRetention::title() const {
    switch (value) {
        case Case::off: return "Off";
        case Case::days7: return "7 days";
        case Case::days30: return "30 days";
        case Case::forever: return "Forever";
    }
    return {};
}

std::string HistoryRetention::footerText() const {
    switch (value) {
        case Case::off: return "History is off; new dictations are not kept.";
        case Case::days7: return "Kept on this computer for 7 days.";
        case Case::days30: return "Kept on this computer for 30 days.";
        case Case::forever: return "Kept on this computer until you delete them.";
    }
    return {};
}

bool HistoryRetention::records() const { return value != Case::off; }

std::optional<Date> HistoryRetention::cutoff(Date now) const {
    using std::chrono::seconds;
    switch (value) {
        case Case::days7: return now - seconds{7 * 86400};
        case Case::days30: return now - seconds{30 * 86400};
        // Neither choice has a cutoff, so the cutoff alone does not tell them apart; records()
        // does.
        case Case::off:
        case Case::forever: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace auren
