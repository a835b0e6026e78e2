/*
 * Builds the header widget of a day group, a label in a smaller, heavier font, and takes a kept
 * one from the table's delegate where it can. `cell` hands out the widget, possibly still with its
 * former title, so `showing` has to follow before it is seen.
 */
#include "AurenApp/MainWindow/Meetings/MeetingGroupView.hpp"

#include <QHBoxLayout>
#include <QTableView>

#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"

namespace auren {

MeetingGroupView::MeetingGroupView(const std::string& identifier, QWidget* parent)
    : QWidget(parent), label_(new MeetingCellLabel(this)) {
    setObjectName(QString::fromStdString(identifier));
    QFont small = font();
    // Scales with the inherited font: 13 points become 11.
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    small.setWeight(QFont::DemiBold);
    label_->setFont(small);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(label_, 1, Qt::AlignVCenter);
}

MeetingGroupView::~MeetingGroupView() = default;

MeetingGroupView* MeetingGroupView::cell(QTableView& table) {
    if (auto* reuse = dynamic_cast<MeetingCellReuse*>(table.itemDelegate())) {
        QWidget* kept = reuse->take(groupIdentifier);
        if (auto* group = dynamic_cast<MeetingGroupView*>(kept)) return group;
        // A kept widget of another type has left the store with `take`, so it is disposed of here.
        if (kept != nullptr) kept->deleteLater();
    }
    return new MeetingGroupView(groupIdentifier, table.viewport());
}

MeetingGroupView* MeetingGroupView::showing(const std::string& title) {
    const QString text = QString::fromStdString(title);
    label_->setText(text);
    setAccessibleName(text);
    return this;
}

}  // namespace auren
