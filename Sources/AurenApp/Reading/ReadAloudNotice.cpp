/*
 * Shows a notice by filling a panel, showing it at the height the fill returned and scheduling its
 * hide. Panel and hide timer are made together on the first use and then reused.
 */
#include "AurenApp/Reading/ReadAloudNotice.hpp"

#include <optional>

#include <QString>

#include "AurenApp/Dictation/Overlay/DictationOverlay.hpp"
#include "AurenApp/Dictation/Overlay/OverlayHideTimer.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

ReadAloudNotice::ReadAloudNotice(Request request) : request_(std::move(request)) {}

ReadAloudNotice::~ReadAloudNotice() {
    // The hide refers to the panel: it goes first.
    hide_.reset();
    overlay_.reset();
}

DictationOverlay& ReadAloudNotice::overlay() {
    if (!overlay_) {
        overlay_ = std::make_unique<DictationOverlay>();
        hide_ = std::make_unique<OverlayHideTimer>(
            OverlayHideTimer::Request{.overlay = *overlay_, .main = *request_.main, .timer = request_.timer});
    }
    return *overlay_;
}

void ReadAloudNotice::show(const std::string& title, const std::string& text) {
    DictationOverlay& panel = overlay();
    panel.dismissed = false;
    // The new number outdates hides scheduled earlier. A notice at 0 s with token 5 and another at
    // 3 s with token 6: the hide due at 4 s carries 5 and passes, the one at 7 s hides the panel.
    panel.contentToken += 1;
    panel.showingAttention = false;
    const int height = panel.fill(DictationOverlay::Content{
        .title = QString::fromStdString(title),
        .hint = std::nullopt,
        .text = QString::fromStdString(text),
        .attention = false,
        .listening = false,
    });
    panel.show(height);
    hide_->schedule(panel.contentToken, shownFor);
}

}  // namespace auren
