/*
 * Wraps one label as a table cell, and `showing` refills the same cell for each new text,
 * replacing its tool tip and accessible name along with it.
 */
#include "AurenApp/MainWindow/Meetings/MeetingTextCell.hpp"

#include <QHBoxLayout>

#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"

namespace auren {

MeetingTextCell::MeetingTextCell(const std::string& identifier, QWidget* parent)
    : QWidget(parent), label_(new MeetingCellLabel(this)) {
    setObjectName(QString::fromStdString(identifier));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(label_, 1, Qt::AlignVCenter);
}

MeetingTextCell::~MeetingTextCell() = default;

MeetingTextCell* MeetingTextCell::showing(const std::string& text, const std::optional<std::string>& toolTip) {
    const QString shown = QString::fromStdString(text);
    label_->setText(shown);
    if (toolTip && !toolTip->empty()) {
        setToolTip(QString::fromStdString(*toolTip));
    } else {
        // An empty text sets an empty tip, which also removes one left from the cell's earlier
        // use.
        setToolTip(shown);
    }
    setAccessibleName(shown);
    // Returning the cell lets a caller fill it and hand it on in one expression.
    return this;
}

void MeetingTextCell::setEmphasized(bool emphasized) { label_->setEmphasized(emphasized); }

}  // namespace auren
