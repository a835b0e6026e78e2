#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QString>

#include "AurenApp/Dictation/Overlay/OverlayHideTimer.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// The dictation preview's opacity setting (Settings' slider): the value kept
// under "previewOpacity", clamped to 0.3-1, applied to the overlay's main
// panel; each change shows a sample preview at the new opacity for 2 seconds
// unless a dictation runs, the preview is off, or a real preview or notice is
// on screen (which it never replaces). Used on the GUI thread only.
class PreviewOpacity {
public:
    static constexpr const char* key = "previewOpacity";
    static constexpr const char* showPreviewKey = "showPreview";
    static constexpr double defaultValue = 0.85;
    static constexpr double lowest = 0.3;
    static constexpr double highest = 1;
    static constexpr std::chrono::seconds sampleDuration{2};
    static constexpr const char* sampleText = "This is how the dictation preview looks over your windows.";

    struct Request {
        DictationOverlay& overlay;
        UserDefaults defaults;
        OverlayHideTimer::Request hideTimer;
        // A dictation is being prepared, listened to or finalized, or a model
        // fix runs.
        std::function<bool()> isBusy;
    };

    explicit PreviewOpacity(Request request);

    // The stored value clamped to 0.3-1; 0.85 when unset or not a number.
    double value() const;
    // The slider's callback: stores `newValue` clamped, applies it and shows
    // the sample where it may.
    void change(double newValue);
    // The token of the sample on screen (absent once it hid).
    std::optional<int> sampleToken() const noexcept { return sampleToken_; }

    static double clamped(double value);
    // "Preview opacity " and the whole percentage, rounded half away from
    // zero, then " %".
    static QString sampleTitle(double opacity);

private:
    bool showPreview() const;

    DictationOverlay& overlay_;
    UserDefaults defaults_;
    OverlayHideTimer hideTimer_;
    std::function<bool()> isBusy_;
    std::optional<int> sampleToken_;
    Log log_{"overlay"};
};

}  // namespace auren
