#pragma once

class QLineEdit;
class QWidget;

namespace auren {

class ReviewWindow;

// What the main window asks of a section's widget (the widget its section
// maker gives implements this too). The main window calls `sectionDidShow`
// when the section comes on screen (switched to in the visible window, or
// shown as a hidden window comes up) and `sectionDidHide` when it leaves it
// (switched away from, or the window closed); the key-window changes reach
// the current section; `sectionShouldClose` of the Meetings section decides
// whether the window may close. With focus asked, the window focuses
// `preferredFirstResponder`, else `searchField`. A section hosting a
// meeting's review gives it as `embeddedReview`.
class MainSectionContent {
public:
    virtual ~MainSectionContent() = default;

    virtual bool sectionShouldClose() { return true; }
    virtual void sectionWindowDidResignKey() {}
    virtual void sectionDidShow() {}
    virtual void sectionDidHide() {}
    virtual void sectionWindowDidBecomeKey() {}
    virtual QLineEdit* searchField() const { return nullptr; }
    virtual QWidget* preferredFirstResponder() const { return nullptr; }
    virtual ReviewWindow* embeddedReview() const { return nullptr; }
};

}  // namespace auren
