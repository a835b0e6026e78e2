/*
 * Keeps the user's choice apart from what the check box shows: a click goes through `changed` into
 * `wanted`, and `update` writes `wanted` back to the box, unchecked while capture is not allowed.
 */
#include "AurenApp/MeetingStart/MeetingScreenChoiceView.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "AurenApp/MeetingStart/MeetingStartLook.hpp"

namespace auren {

MeetingScreenChoiceView::MeetingScreenChoiceView()
    : widget_(new QWidget), toggle_(new QCheckBox(QStringLiteral("Capture screen"))), note_(new QLabel) {
    auto* stack = new QVBoxLayout(widget_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    toggle_->setToolTip(QStringLiteral(
        "Saves each display when it changes, so text on slides and shared screens can help the transcript. "
        "Settings \u203A Meetings sets whether new meetings start with it on."));
    MeetingStartLook::wrapping(note_, 11, 320);
    stack->addWidget(toggle_, 0, Qt::AlignLeft);
    stack->addWidget(note_);
    // `clicked` fires for the user's clicks but not for `setChecked`, so the unchecking in
    // `update` leaves `wanted` as it was.
    QObject::connect(toggle_, &QCheckBox::clicked, widget_, [this] { changed(); });
}

void MeetingScreenChoiceView::update(bool allowed) {
    toggle_->setEnabled(allowed);
    toggle_->setChecked(allowed && wanted);
    if (allowed) {
        MeetingStartLook::show(note_, {allowedNote, MeetingStartTone::secondary});
    } else {
        MeetingStartLook::show(note_, {notAllowedNote, MeetingStartTone::orange});
    }
}

void MeetingScreenChoiceView::changed() {
    wanted = toggle_->isChecked();
    // Runs after `wanted` is set, so a listener that calls `update` sees the new choice.
    if (onChange) onChange();
}

}  // namespace auren
