/*
 * Answers a close request at once or starts one save whose result closes or keeps the review.
 */
#include "AurenAppModel/Review/WordEdits/ReviewCloseGate.hpp"

#include "AurenCore/Base/ErrorDescription.hpp"

namespace auren {

bool ReviewCloseGate::shouldClose(Request request) {
    if (*saving_) return false;
    if (!request.typed) return true;
    *saving_ = true;
    launch(main_, savedThenDecided(saving_, std::move(request)));
    return false;
}

// Holds the flag by shared pointer and uses no member, so it can finish after the gate is gone.
Task<void> ReviewCloseGate::savedThenDecided(std::shared_ptr<bool> saving, Request request) {
    std::optional<std::string> message;
    if (request.save) {
        // A save that throws must not leave the gate saving for good.
        try {
            Task<std::optional<std::string>> saved = request.save();
            message = co_await std::move(saved);
        } catch (...) {
            message = errorDescription(std::current_exception());
        }
    }
    *saving = false;
    // The flag is already down here, so a callback that asks shouldClose again is not refused
    // because of this save.
    if (message) {
        if (request.keep) request.keep(*message);
    } else if (request.close) {
        request.close();
    }
}

}  // namespace auren
