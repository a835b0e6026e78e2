#pragma once

#include <functional>

class QCheckBox;
class QLabel;
class QWidget;

namespace auren {

// The start panel's screen-capture row: the "Capture screen" check box over
// a wrapping note. `wanted` is the user's or the default choice; it survives
// a capture that is not allowed, so that the box is checked again once it
// is. The widget belongs to the Qt parent it is placed in. GUI thread only.
class MeetingScreenChoiceView {
public:
    static constexpr const char* allowedNote =
        "Every connected display, without Murmel's own windows. Read on this computer after the recording; deleted "
        "with the audio.";
    static constexpr const char* notAllowedNote =
        "Needs Screen & System Audio Recording permission (Settings \u203A Permissions).";

    MeetingScreenChoiceView();
    MeetingScreenChoiceView(const MeetingScreenChoiceView&) = delete;
    MeetingScreenChoiceView& operator=(const MeetingScreenChoiceView&) = delete;

    // The box is enabled when `allowed` and checked exactly when allowed and
    // wanted; the note says what capture does, or why it is off.
    void update(bool allowed);
    // The box's action: `wanted` follows it, then `onChange`.
    void changed();

    bool wanted = false;
    std::function<void()> onChange;

    QWidget* widget() const noexcept { return widget_; }
    QCheckBox* toggle() const noexcept { return toggle_; }
    QLabel* note() const noexcept { return note_; }

private:
    QWidget* widget_ = nullptr;
    QCheckBox* toggle_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace auren
