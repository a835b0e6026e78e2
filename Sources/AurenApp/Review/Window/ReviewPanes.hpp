#pragma once

#include <QPointer>
#include <QPropertyAnimation>
#include <QSplitter>

#include <functional>

namespace auren {

// The review's split of the speakers sidebar (left, collapsible, at least
// 260 pixels, 320 by preference) and the turn list (right, at least 520
// pixels, taking the window's growth). Every change of the speakers pane's
// hidden state, by a call or by dragging the divider, is reported once
// through onSpeakersHiddenChange. Main thread only.
class ReviewPanes final : public QSplitter {
public:
    static constexpr int speakersMinimum = 260;
    static constexpr int speakersPreferred = 320;
    static constexpr int listMinimum = 520;
    static constexpr int animationMilliseconds = 200;

    // Takes both views as its children.
    ReviewPanes(QWidget* speakers, QWidget* list, QWidget* parent = nullptr);

    QWidget* speakersItem() const { return speakers_; }
    QWidget* listItem() const { return list_; }

    // Called with the new state after each change of it.
    std::function<void(bool hidden)> onSpeakersHiddenChange;
    // Whether the desktop lets windows animate; unset: Qt's setting of the
    // desktop's general interface effects.
    std::function<bool()> animationsOn;

    bool speakersHidden() const { return collapsed_; }
    bool reportedHidden() const { return reportedHidden_; }
    // Hides or shows the speakers pane; nothing (and no report) when it is
    // already so. `animated` runs a short collapse only in a visible window
    // whose desktop animates.
    void setSpeakersHidden(bool hidden, bool animated);
    // Whether a collapse is running now.
    bool animating() const { return animation_ != nullptr; }

private:
    void dividerMoved();
    void report();
    bool mayAnimate() const;
    void finishAnimation();

    QWidget* speakers_;
    QWidget* list_;
    bool collapsed_ = false;
    bool reportedHidden_ = false;
    QPointer<QPropertyAnimation> animation_;
};

}  // namespace auren
