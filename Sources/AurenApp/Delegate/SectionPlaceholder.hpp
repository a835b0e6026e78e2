#pragma once

#include <string>

#include "AurenAppModel/MainWindow/MainSection.hpp"

class QWidget;

namespace auren {

// A section shown before its own pane comes: its symbol, its title and one
// sentence, without a button.
namespace SectionPlaceholder {

inline constexpr const char* meetingsUnavailableText =
    "Meetings are not available: the murmel tool could not be set up. "
    "Build Murmel again with the project's build (make build) and start it again.";

// The sentence shown for `section` ("... arrives in a later version of
// Murmel."), or `meetingsUnavailableText` for Meetings.
std::string text(MainSection section);

// A new widget showing `section`'s title and `text` (the caller owns it).
QWidget* make(MainSection section, const std::string& text);

}  // namespace SectionPlaceholder

}  // namespace auren
