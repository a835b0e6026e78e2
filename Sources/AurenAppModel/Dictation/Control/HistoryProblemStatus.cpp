/*
 * Puts a problem text over the status line and later restores what it covered.
 */
#include "AurenAppModel/Dictation/Control/HistoryProblemStatus.hpp"

namespace auren {

bool HistoryProblemStatus::show(const std::optional<std::string>& problem, std::string& message) {
    if (problem) {
        // "Ready", then problem A, then B: "Ready" is kept, not A.
        std::string replaced = shown_ && message == shown_->shown ? shown_->replaced : message;
        shown_ = Shown{.shown = *problem, .replaced = std::move(replaced)};
        message = *problem;
        return true;
    }
    if (!shown_) return false;
    const Shown ended = std::move(*shown_);
    shown_.reset();
    if (message == ended.shown) message = ended.replaced;
    return true;
}

}  // namespace auren
