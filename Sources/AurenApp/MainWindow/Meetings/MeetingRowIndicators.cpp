/*
 * Keeps a row of widgets in one horizontal layout and refills it in place. A refill runs `clear`,
 * then `append` for each badge, then `showProgress`, and the order of those calls is the order on
 * screen. The layout is the only record of what is shown, so `arranged` and `badges` read it back
 * instead of keeping a list.
 */
#include "AurenApp/MainWindow/Meetings/MeetingRowIndicators.hpp"

#include <QHBoxLayout>

#include "AurenApp/MainWindow/Meetings/MeetingBadgeView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingProgressView.hpp"

namespace auren {

MeetingRowIndicators::MeetingRowIndicators(QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), progress_(new MeetingProgressView(true, this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

MeetingRowIndicators::~MeetingRowIndicators() = default;

void MeetingRowIndicators::clear() {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        QWidget* view = item->widget();
        // `takeAt` hands over the layout item, which does not own its widget; the two are deleted
        // separately.
        delete item;
        if (view == nullptr || view == progress_) continue;
        delete view;
    }
}

void MeetingRowIndicators::append(MeetingBadgeView* badge) {
    layout_->addWidget(badge, 0, Qt::AlignVCenter);
    // A child made while its parent is already visible stays hidden until it is shown.
    badge->show();
}

void MeetingRowIndicators::showProgress(const std::optional<PostProcessingProgress>& progress) {
    progress_->show(progress);
    if (progress) layout_->addWidget(progress_, 0, Qt::AlignVCenter);
}

std::vector<QWidget*> MeetingRowIndicators::arranged() const {
    std::vector<QWidget*> views;
    for (int index = 0; index < layout_->count(); ++index) {
        if (QWidget* view = layout_->itemAt(index)->widget()) views.push_back(view);
    }
    return views;
}

std::vector<MeetingBadgeView*> MeetingRowIndicators::badges() const {
    std::vector<MeetingBadgeView*> found;
    for (QWidget* view : arranged()) {
        if (auto* badge = dynamic_cast<MeetingBadgeView*>(view)) found.push_back(badge);
    }
    return found;
}

}  // namespace auren
