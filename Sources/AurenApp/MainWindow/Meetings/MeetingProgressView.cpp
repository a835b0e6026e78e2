/*
 * Draws one meeting's processing progress as a bar with a caption. Each call to `show` sets range,
 * value, texts and visibility anew from the given progress, so calls may come in any order,
 * switching between a known fraction, a busy bar and hidden.
 */
#include "AurenApp/MainWindow/Meetings/MeetingProgressView.hpp"

#include <cmath>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QProgressBar>

#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"
#include "AurenAppModel/Meetings/MeetingProgressPresentation.hpp"

namespace auren {

MeetingProgressView::MeetingProgressView(bool compact, QWidget* parent)
    : QWidget(parent), indicator_(new QProgressBar(this)), caption_(new MeetingCellLabel(this)), compact_(compact) {
    indicator_->setRange(0, barSteps);
    indicator_->setValue(0);
    indicator_->setTextVisible(false);
    indicator_->setFixedWidth(compact ? compactBarWidth : fullBarWidth);
    indicator_->setFixedHeight(8);

    // Fixed-pitch digits keep the percentage from shifting as its digits change.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(11);
    caption_->setFont(digits);
    caption_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(indicator_, 0, Qt::AlignVCenter);
    layout->addWidget(caption_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    setVisible(false);
}

MeetingProgressView::~MeetingProgressView() = default;

// The bar's range is the only record of the busy state: equal ends, as in 0 to 0, mean busy, while
// 0 to `barSteps` means determinate.
bool MeetingProgressView::animating() const { return indicator_->minimum() == indicator_->maximum(); }

void MeetingProgressView::show(const std::optional<PostProcessingProgress>& progress) {
    if (!progress) {
        // A determinate range ends the busy bar's animation.
        if (animating()) indicator_->setRange(0, barSteps);
        setVisible(false);
        return;
    }
    const MeetingProgressPresentation presentation(*progress);
    setVisible(true);
    const auto percent = presentation.percent();
    if (presentation.fraction) {
        indicator_->setRange(0, barSteps);
        // A fraction of 0.42 gives step 420 of 1000. Rounding keeps a product just below a whole
        // step from losing that step.
        indicator_->setValue(static_cast<int>(std::lround(*presentation.fraction * barSteps)));
    } else {
        indicator_->setRange(0, 0);
        indicator_->setValue(0);
    }
    const std::string amount = percent ? std::to_string(*percent) + "%" : std::string();
    std::string caption;
    // A compact row without a percentage gets an empty caption; the title is then found only in
    // the tool tip and the accessible name.
    if (compact_) {
        caption = amount;
    } else {
        caption = percent ? presentation.title + " \u00B7 " + amount : presentation.title;
    }
    caption_->setText(QString::fromStdString(caption));
    const QString tip = QString::fromStdString(presentation.title + ": " + (percent ? amount : "in progress"));
    setToolTip(tip);
    indicator_->setAccessibleName(tip);
}

}  // namespace auren
