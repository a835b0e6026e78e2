/*
 * Ties a slider to the elapsed and total times and turns the user's moves into seeks. Playback
 * comes in through show(); user moves of every kind go through moved(), which calls onSeek once a
 * move is finished. dragging_ links the two: while the knob is held, show() leaves the knob and
 * the elapsed time alone.
 */
#include "AurenApp/Reading/Row/ReadingSeekBar.hpp"

#include <algorithm>
#include <cmath>

#include <QAbstractSlider>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QSizePolicy>

#include "AurenAppModel/Reading/Row/ReadingLibraryTexts.hpp"
#include "AurenApp/Reading/Row/SeekSlider.hpp"

namespace auren {

namespace {

QLabel* seekBarTimeLabel(QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("0:00"), parent);
    QFont font = label->font();
    // Smaller than the base font in the ratio 11 to 13: a 13 point font becomes 11 points.
    font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
    font.setStyleHint(QFont::SansSerif);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

}  // namespace

ReadingSeekBar::ReadingSeekBar(QWidget* parent)
    : QWidget(parent), elapsed_(seekBarTimeLabel(this)), total_(seekBarTimeLabel(this)), slider_(new SeekSlider(this)) {
    slider_->setToolTip(QStringLiteral(
        "Go to a place in the audio. \u2190 and \u2192 move 15 seconds while this reading is selected."));
    slider_->setMinimumWidth(60);
    slider_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QPointer<ReadingSeekBar> bar(this);
    // The pointer turns null once the bar is destroyed, and a late step is then ignored.
    slider_->onStep = [bar](double count) {
        if (bar) bar->stepBy(count);
    };
    // The knob taken, dragged and let go; the other user moves of the slider
    // (page steps, the wheel, Home and End) report where they land.
    connect(slider_, &QAbstractSlider::sliderPressed, this,
            [this] { moved(SeekSlider::secondsOf(slider_->sliderPosition()), QEvent::MouseButtonPress); });
    connect(slider_, &QAbstractSlider::sliderMoved, this,
            [this](int position) { moved(SeekSlider::secondsOf(position), QEvent::MouseMove); });
    connect(slider_, &QAbstractSlider::sliderReleased, this,
            [this] { moved(SeekSlider::secondsOf(slider_->sliderPosition()), QEvent::MouseButtonRelease); });
    connect(slider_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // SliderMove is left out because sliderMoved reports it already.
        if (action == QAbstractSlider::SliderNoAction || action == QAbstractSlider::SliderMove) return;
        if (slider_->isSliderDown()) return;
        // At this signal the slider's position has moved but its value has not, so the position is
        // the one to read.
        moved(SeekSlider::secondsOf(slider_->sliderPosition()), std::nullopt);
    });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(elapsed_, 0, Qt::AlignVCenter);
    layout->addWidget(slider_, 1, Qt::AlignVCenter);
    layout->addWidget(total_, 0, Qt::AlignVCenter);
    // Stays disabled until show() brings a duration above 0.
    slider_->setEnabled(false);
}

ReadingSeekBar::~ReadingSeekBar() = default;

void ReadingSeekBar::setSubject(const std::string& title) {
    slider_->setAccessibleName(QString::fromStdString("Playback position \u2014 " + title));
}

void ReadingSeekBar::show(double current, double duration, bool growing) {
    // An infinite, undefined or negative duration counts as 0, which disables the slider.
    const double length = std::isfinite(duration) && duration >= 0 ? duration : 0;
    slider_->setEnabled(length > 0);
    // The range is at least one second, so it is never empty: a length of 0.4 gives a range of 1.
    slider_->setMaximumSeconds(length > 1 ? length : 1);
    const std::string totalText = ReadingLibrary::clockText(length) + (growing ? "\u2026" : "");
    total_->setText(QString::fromStdString(totalText));
    // The total above may still grow during a drag; the rest would pull the knob and the time away
    // from the user's hand.
    if (dragging_) return;
    slider_->setSeconds(current);
    const std::string elapsedText = ReadingLibrary::clockText(current);
    elapsed_->setText(QString::fromStdString(elapsedText));
    slider_->positionText = elapsedText + " of " + totalText;
}

void ReadingSeekBar::arrow(bool forward) { stepBy(forward ? 1 : -1); }

void ReadingSeekBar::stepBy(double count) {
    if (!slider_->isEnabled()) return;
    // The target stays within the audio: with a step of 15, one step back from 10 seconds gives -5
    // and lands on 0.
    const double target = std::clamp(slider_->seconds() + step * count, 0.0, slider_->maximumSeconds());
    moved(target, std::nullopt);
}

void ReadingSeekBar::moved(double position, std::optional<QEvent::Type> during) {
    // A held knob already follows the mouse, so it is placed from here just when it is not held.
    if (!slider_->isSliderDown()) slider_->setSeconds(position);
    // Pressing and moving count as dragging; a release or no event type does not. A press, three
    // moves and a release thus call onSeek once, at the release. The flag is set before the
    // callback, so a show() made from there can move the knob again.
    dragging_ = during == QEvent::MouseButtonPress || during == QEvent::MouseMove;
    elapsed_->setText(QString::fromStdString(ReadingLibrary::clockText(position)));
    if (!dragging_ && onSeek) onSeek(position);
}

}  // namespace auren
