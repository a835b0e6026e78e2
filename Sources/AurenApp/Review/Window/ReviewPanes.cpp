/*
 * Keeps the wanted state of the speakers pane in collapsed_ and the last announced one in
 * reportedHidden_. Calls and divider drags both set collapsed_ and then go through report, which
 * drops repeats. A running collapse borrows the pane's width limits, and finishAnimation gives
 * them back.
 */
#include "AurenApp/Review/Window/ReviewPanes.hpp"

#include <algorithm>

#include <QApplication>
#include <QList>
#include <QPropertyAnimation>
#include <QWidget>

namespace auren {

ReviewPanes::ReviewPanes(QWidget* speakers, QWidget* list, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), speakers_(speakers), list_(list) {
    setHandleWidth(1);
    setChildrenCollapsible(false);
    addWidget(speakers_);
    addWidget(list_);
    setCollapsible(0, true);
    setCollapsible(1, false);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    speakers_->setMinimumWidth(speakersMinimum);
    list_->setMinimumWidth(listMinimum);
    setSizes({speakersPreferred, listMinimum});
    connect(this, &QSplitter::splitterMoved, this, [this](int, int) { dividerMoved(); });
}

bool ReviewPanes::mayAnimate() const {
    const bool desktopAnimates = animationsOn ? animationsOn() : QApplication::isEffectEnabled(Qt::UI_General);
    return desktopAnimates && window() != nullptr && window()->isVisible() && isVisible();
}

void ReviewPanes::setSpeakersHidden(bool hidden, bool animated) {
    if (hidden == collapsed_) return;
    // Must come before collapsed_ changes: an interrupted collapse is completed under its old
    // state, with its width limits restored.
    finishAnimation();
    collapsed_ = hidden;
    if (hidden && animated && mayAnimate()) {
        // The pane narrows to nothing, then goes.
        speakers_->setMinimumWidth(0);
        // The minimum width is lowered to 0 first, since it would otherwise hold the pane at 260
        // while the maximum shrinks.
        auto* animation = new QPropertyAnimation(speakers_, "maximumWidth", this);
        animation->setDuration(animationMilliseconds);
        animation->setStartValue(speakers_->width());
        animation->setEndValue(0);
        connect(animation, &QPropertyAnimation::finished, this, [this] { finishAnimation(); });
        animation_ = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else if (hidden) {
        speakers_->hide();
    } else {
        speakers_->setMaximumWidth(QWIDGETSIZE_MAX);
        speakers_->setMinimumWidth(speakersMinimum);
        speakers_->show();
        const int total = sizes().value(0) + sizes().value(1);
        // A total of 1100 gives 320 and 780; 700 gives 320 and 520, as the list's minimum wins
        // over the remaining 380.
        setSizes({speakersPreferred, std::max(listMinimum, total - speakersPreferred)});
    }
    report();
}

void ReviewPanes::finishAnimation() {
    if (!animation_) return;
    QPropertyAnimation* running = animation_;
    // Cleared before stopping, so a nested call returns at once.
    animation_ = nullptr;
    running->disconnect(this);
    running->stop();
    speakers_->setMaximumWidth(QWIDGETSIZE_MAX);
    speakers_->setMinimumWidth(speakersMinimum);
    if (collapsed_) speakers_->hide();
}

void ReviewPanes::dividerMoved() {
    // During a collapse collapsed_ is already true while the pane still has width, so measuring it
    // now would report it shown.
    if (animation_) return;
    collapsed_ = speakers_->isHidden() || sizes().value(0) == 0;
    report();
}

void ReviewPanes::report() {
    if (collapsed_ == reportedHidden_) return;
    // Stored before the callback, which may itself call setSpeakersHidden.
    reportedHidden_ = collapsed_;
    if (onSpeakersHiddenChange) onSpeakersHiddenChange(reportedHidden_);
}

}  // namespace auren
