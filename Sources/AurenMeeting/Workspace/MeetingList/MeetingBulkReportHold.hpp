#pragma once

#include <optional>
#include <string>

namespace auren {

// Keeps the report of a bulk delete aside while the app asks whether to
// quit, so that it is shown only when the app stays.
struct MeetingBulkReportHold {
    // The alert that closes a bulk delete.
    struct Report {
        std::string title;
        std::string text;

        bool operator==(const Report&) const = default;
    };

    std::optional<Report> held;

    // The run ended. While the quit question is asked (`quitting`) the
    // report takes the place of whatever was held and nothing is returned;
    // otherwise it is returned for showing at once and the hold stays as it is.
    std::optional<Report> runEnded(std::optional<Report> report, bool quitting);

    // The quit question was answered: the hold is emptied, and what it held
    // is returned when the app does not terminate, nothing when it does.
    std::optional<Report> quitEnded(bool terminating);

    bool operator==(const MeetingBulkReportHold&) const = default;
};

}  // namespace auren
