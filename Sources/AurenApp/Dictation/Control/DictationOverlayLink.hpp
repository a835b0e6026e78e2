#pragma once

#include <chrono>
#include <memory>

#include "AurenAppModel/Dictation/Control/DictationOverlayControl.hpp"

namespace auren {

class DictationOverlay;
class Executor;
class OverlayHideTimer;
class TaskTimer;

// The dictation session's hold on the app's dictation overlay: a notice is
// shown unless the user closed the overlay, each one under a new content
// token; the delayed hide comes eight seconds after the content it was
// scheduled for and spares anything shown since. Used on the main executor
// only; the control's closures hold the link weakly.
class DictationOverlayLink : public std::enable_shared_from_this<DictationOverlayLink> {
public:
    static constexpr std::chrono::seconds hideAfter{8};

    static std::shared_ptr<DictationOverlayLink> make(std::shared_ptr<DictationOverlay> overlay,
                                                      std::shared_ptr<Executor> main, std::shared_ptr<TaskTimer> timer);
    // Over a new overlay of its own (made on the GUI thread).
    static std::shared_ptr<DictationOverlayLink> make(std::shared_ptr<Executor> main, std::shared_ptr<TaskTimer> timer);
    ~DictationOverlayLink();
    DictationOverlayLink(const DictationOverlayLink&) = delete;
    DictationOverlayLink& operator=(const DictationOverlayLink&) = delete;

    DictationOverlayControl control();
    DictationOverlay& overlay() const noexcept { return *overlay_; }

    void show(const DictationOverlayNotice& notice);
    void scheduleHide();

private:
    DictationOverlayLink(std::shared_ptr<DictationOverlay> overlay, std::shared_ptr<Executor> main,
                         std::shared_ptr<TaskTimer> timer);

    const std::shared_ptr<DictationOverlay> overlay_;
    const std::shared_ptr<Executor> main_;
    std::unique_ptr<OverlayHideTimer> hideTimer_;
};

}  // namespace auren
