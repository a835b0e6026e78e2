#pragma once

#include <QColor>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenApp/Review/Window/ReviewWindow.hpp"

namespace auren {

// What the review's footer says: its status line and its notices, worked
// out from plain facts so that the window only shows them.
namespace ReviewFooterText {

// The parts of the status line.
struct Status {
    std::int64_t speakers = 0;
    std::int64_t shownTurns = 0;
    // Short interjections the list hides; 0 while they are shown.
    std::int64_t hiddenInterjections = 0;
    std::int64_t changes = 0;
    std::optional<std::string> activity{};
    // When the review last saved, already written as a time.
    std::optional<std::string> savedAt{};
    std::optional<std::string> voiceStatus{};
};

// "3 speakers · 28 turns · 2 short interjections hidden · 0 changes", then
// the activity (or "saved <time>") and the voice status when present.
std::string statusLine(const Status& status);

// The colours the notices use.
struct Colors {
    QColor orange;
    QColor red;
    QColor secondary;
};

// One word edit that could not be saved.
struct UnsavedEdit {
    std::string message;
};

// Everything the notices are made from, in the order they are shown.
struct Facts {
    std::optional<std::string> pauseReason{};
    std::optional<std::string> reloadProblem{};
    std::optional<std::string> problem{};
    std::vector<UnsavedEdit> unsavedEdits{};
    // The lines that tell of the unsaved edits ("⚠ Not saved: …").
    std::vector<std::string> unsavedLines{};
    std::optional<std::string> notice{};
    // A term offered for the word list, with the form it was heard as.
    std::optional<std::pair<std::string, std::optional<std::string>>> offeredTerm{};
    std::optional<std::string> runProblem{};
    bool transcriptChanged = false;
    bool editable = false;
    std::int64_t staleEdits = 0;
    std::vector<std::string> movedAsideExports{};
    std::optional<std::string> exportProblem{};
    std::optional<std::string> voiceProblem{};
    // Why the voices could not be compared, when the analysis failed.
    std::optional<std::string> voiceAnalysisFailure{};
    // The player's sentence while playback is unavailable.
    std::optional<std::string> playerUnavailable{};
};

// The notices for `facts`, in order.
std::vector<ReviewWindow::Notice> notices(const Facts& facts, const Colors& colors);

// How many of the newest moved-aside exports get a notice.
inline constexpr std::size_t movedAsideShown = 3;

}  // namespace ReviewFooterText

}  // namespace auren
