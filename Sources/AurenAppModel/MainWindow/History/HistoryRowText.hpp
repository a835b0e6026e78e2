#pragma once

#include <optional>
#include <string>

#include "AurenCore/Dictation/DictationRecord.hpp"

namespace auren {

// What a dictation's row in the History list says: its app ("Unknown app"
// when none is known), its time, its badge (orange unless it is "Fixed") and
// the label a screen reader reads, "<app>, <time>[, <badge>]. <text>", the
// text as stored (its line breaks kept). Below `compactWidth` pixels the
// badge is a dot.
struct HistoryRowText {
    static constexpr int compactWidth = 260;

    std::string app;
    std::string time;
    std::optional<std::string> badge;
    bool warning = false;
    std::string label;

    static HistoryRowText of(const DictationRecord& record, const std::string& time);
    static bool compact(int width) noexcept { return width < compactWidth; }

    bool operator==(const HistoryRowText&) const = default;
};

}  // namespace auren
