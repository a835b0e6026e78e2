/*
 * Turns a dictation session's notices into overlay content and hands the session a record of
 * closures to drive it with. Each notice shown raises the overlay's contentToken, and a delayed
 * hide is scheduled with the token of that moment, which ties it to that content. The link shares
 * the overlay and owns the hide timer, while the closures do nothing once the link is gone.
 */
#include "AurenApp/Dictation/Control/DictationOverlayLink.hpp"

#include <utility>

#include <QString>

#include "AurenApp/Dictation/Overlay/DictationOverlay.hpp"
#include "AurenApp/Dictation/Overlay/OverlayHideTimer.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

std::shared_ptr<DictationOverlayLink> DictationOverlayLink::make(std::shared_ptr<DictationOverlay> overlay,
                                                                 std::shared_ptr<Executor> main,
                                                                 std::shared_ptr<TaskTimer> timer) {
    return std::shared_ptr<DictationOverlayLink>(
        new DictationOverlayLink(std::move(overlay), std::move(main), std::move(timer)));
}

std::shared_ptr<DictationOverlayLink> DictationOverlayLink::make(std::shared_ptr<Executor> main,
                                                                 std::shared_ptr<TaskTimer> timer) {
    return make(std::make_shared<DictationOverlay>(), std::move(main), std::move(timer));
}

// The hide timer is built from the members, because the parameters are already moved from. It
// refers to the overlay and the executor, so hideTimer_ must stay declared after both: it is then
// made last and destroyed first. A null timer means TaskTimer::live().
DictationOverlayLink::DictationOverlayLink(std::shared_ptr<DictationOverlay> overlay, std::shared_ptr<Executor> main,
                                           std::shared_ptr<TaskTimer> timer)
    : overlay_(std::move(overlay)),
      main_(std::move(main)),
      hideTimer_(std::make_unique<OverlayHideTimer>(OverlayHideTimer::Request{
          .overlay = *overlay_, .main = *main_, .timer = timer ? std::move(timer) : TaskTimer::live()})) {}

// Defined here because the unique_ptr needs the complete OverlayHideTimer, which the header only
// declares.
DictationOverlayLink::~DictationOverlayLink() = default;

void DictationOverlayLink::show(const DictationOverlayNotice& notice) {
    DictationOverlay& overlay = *overlay_;
    // Tested before the token is raised, so a skipped notice leaves the overlay's state untouched.
    if (overlay.dismissed) return;
    ++overlay.contentToken;
    overlay.showingAttention = notice.attention;
    std::optional<QString> hint;
    if (notice.hint) hint = QString::fromStdString(*notice.hint);
    overlay.show(overlay.fill(DictationOverlay::Content{
        .title = QString::fromStdString(notice.title),
        .hint = std::move(hint),
        .text = QString::fromStdString(notice.text),
        .attention = notice.attention,
        .listening = notice.listening,
    }));
}

void DictationOverlayLink::scheduleHide() { hideTimer_->schedule(overlay_->contentToken, hideAfter); }

DictationOverlayControl DictationOverlayLink::control() {
    const std::weak_ptr<DictationOverlayLink> weak = weak_from_this();
    // Wraps a step as a closure over the weak link; the lambdas passed in capture nothing, so they
    // convert to a plain function pointer. lock() keeps the link alive while the step runs.
    const auto run = [weak](void (*step)(DictationOverlayLink&)) {
        return [weak, step] {
            if (const auto self = weak.lock()) step(*self);
        };
    };
    return DictationOverlayControl{
        .clearDismissed = run([](DictationOverlayLink& self) { self.overlay_->dismissed = false; }),
        .show =
            [weak](const DictationOverlayNotice& notice) {
                if (const auto self = weak.lock()) self->show(notice);
            },
        .hide = run([](DictationOverlayLink& self) { self.overlay_->hide(); }),
        .scheduleHide = run([](DictationOverlayLink& self) { self.scheduleHide(); }),
        .cancelHide = run([](DictationOverlayLink& self) { self.hideTimer_->cancel(); }),
        .endOpacitySample = [] {},
    };
}

}  // namespace auren
