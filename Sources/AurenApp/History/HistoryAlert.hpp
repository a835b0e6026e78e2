#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AurenApp/MainWindow/History/HistoryPane.hpp"

namespace auren {

// One question the app asks about the kept dictations: its message, its
// informative text and its buttons, the first changing data and being the
// default, the second changing nothing (Escape's).
struct HistoryAlert {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
    // Warning style rather than the default one.
    bool warning = false;

    bool operator==(const HistoryAlert&) const = default;

    // History was just turned off: also clear what is kept?
    static HistoryAlert clearAfterOff(const HistoryPane::ClearTarget& target);
    // Clear History from Settings or a menu.
    static HistoryAlert confirmClear(const HistoryPane::ClearTarget& target);
    // Audio keeping was just turned off with `count` records listing audio
    // and `bytes` of audio kept.
    static HistoryAlert deleteAudio(std::int64_t count, std::int64_t bytes);
};

}  // namespace auren
