#pragma once

#include <functional>
#include <optional>
#include <string>

namespace auren {

// A notice shown in the dictation overlay.
struct DictationOverlayNotice {
    std::string title;
    std::optional<std::string> hint;
    std::string text;
    bool attention = false;
    bool listening = false;

    bool operator==(const DictationOverlayNotice&) const = default;
};

// What a dictation session does with the overlay: each closure holds its
// owner weakly; `none` does nothing.
struct DictationOverlayControl {
    // Forgets that the user closed it, so the next content shows.
    std::function<void()> clearDismissed;
    std::function<void(const DictationOverlayNotice&)> show;
    std::function<void()> hide;
    // Hides the content shown now after 8 seconds; `cancelHide` drops it.
    std::function<void()> scheduleHide;
    std::function<void()> cancelHide;
    // Ends the opacity setting's sample preview.
    std::function<void()> endOpacitySample;

    static DictationOverlayControl none() {
        return DictationOverlayControl{
            .clearDismissed = [] {},
            .show = [](const DictationOverlayNotice&) {},
            .hide = [] {},
            .scheduleHide = [] {},
            .cancelHide = [] {},
            .endOpacitySample = [] {},
        };
    }
};

}  // namespace auren
