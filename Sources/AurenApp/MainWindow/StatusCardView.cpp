/*
 * Builds the status card's labels once, then redraws them from each status it is given. The dot is
 * a small pixmap painted in the state's colour, and the status is kept for the accessors to
 * return.
 */
#include "AurenApp/MainWindow/StatusCardView.hpp"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace auren {

StatusCardView::StatusCardView(QWidget* parent)
    : CardView(parent), dot_(new QLabel(this)), title_(new QLabel(this)), detail_(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    dot_->setFixedSize(dotSize, dotSize);
    heading->addWidget(dot_, 0, Qt::AlignVCenter);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    // Plain text shows any markup in a status literally.
    title_->setTextFormat(Qt::PlainText);
    heading->addWidget(title_, 1);
    column->addLayout(heading);
    detail_->setWordWrap(true);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(detail_);
    setAccessibleName(QStringLiteral("Dictation status"));
}

StatusCardView::~StatusCardView() = default;

QColor StatusCardView::stateColor(MainStatus::State state, const QPalette& palette) {
    switch (state) {
    case MainStatus::State::ready:
        return QColor(0x34, 0xc7, 0x59);
    case MainStatus::State::working:
        return QColor(0x0a, 0x84, 0xff);
    case MainStatus::State::off:
        break;
    }
    // Reached by `off`, which has no fixed colour and so follows the light or dark palette.
    return palette.color(QPalette::PlaceholderText);
}

void StatusCardView::setStatus(const MainStatus& status) {
    status_ = status;
    dotColor_ = stateColor(status.state, palette());
    QPixmap drawn(dotSize, dotSize);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dotColor_);
        // Half a pixel is left free on each side, so the smoothed edge is not cut: with a size of
        // 10 the circle is 9 wide, from 0.5 to 9.5.
        painter.drawEllipse(QRectF(0.5, 0.5, dotSize - 1, dotSize - 1));
    }
    dot_->setPixmap(drawn);
    title_->setText(QString::fromStdString(status.title));
    detail_->setText(QString::fromStdString(status.detail));
    // A hidden label takes no room in the column, so a status without detail leaves no blank line.
    detail_->setVisible(!status.detail.empty());
}

}  // namespace auren
