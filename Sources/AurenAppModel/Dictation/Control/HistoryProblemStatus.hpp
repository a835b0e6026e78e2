#pragma once

#include <optional>
#include <string>

namespace auren {

// A history write problem shown in the status line, and the status it
// replaced: a problem replaces the status line (a second one keeps the status
// the first replaced while the line still shows the first); its end brings the
// replaced status back unless something else changed the line meanwhile.
class HistoryProblemStatus {
public:
    static constexpr const char* saveProblem = "This dictation could not be saved in History.";

    // A problem text, or none when the history reports no standing problem;
    // true when `message` may have changed (the status menu is rebuilt).
    bool show(const std::optional<std::string>& problem, std::string& message);

    bool showing() const noexcept { return shown_.has_value(); }

private:
    struct Shown {
        std::string shown;
        std::string replaced;
    };
    std::optional<Shown> shown_;
};

}  // namespace auren
