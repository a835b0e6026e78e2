/*
 * Builds one dictation's row from child labels placed by layouts, and refits the preview when its
 * text or the row's size changes. show() fills the labels and keeps the full text in text_.
 * resizeEvent() switches the badge's form and cuts the preview again from that kept text, not from
 * the label's shortened one, so a row made wider regains its words.
 */
#include "AurenApp/MainWindow/History/HistoryRowView.hpp"

#include <algorithm>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

#include "AurenApp/MainWindow/History/BadgeLabel.hpp"

namespace auren {

HistoryRowView::HistoryRowView(QWidget* parent)
    : QWidget(parent), time_(new QLabel(this)), app_(new QLabel(this)), badge_(new BadgeLabel), preview_(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, 0, inset, 0);
    column->setSpacing(2);
    column->addStretch(1);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    QFont appFont = app_->font();
    appFont.setBold(true);
    app_->setFont(appFont);
    app_->setTextFormat(Qt::PlainText);
    app_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A label without word wrap asks for at least its text's width; this lower minimum lets a long
    // app name give way to the badge and the time.
    app_->setMinimumWidth(1);
    top->addWidget(app_, 0);
    top->addWidget(badge_, 0, Qt::AlignVCenter);
    top->addStretch(1);
    QFont timeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    timeFont.setPointSizeF(font().pointSizeF() * 11.0 / 12.0);
    time_->setFont(timeFont);
    time_->setTextFormat(Qt::PlainText);
    time_->setForegroundRole(QPalette::PlaceholderText);
    time_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addWidget(time_, 0, Qt::AlignVCenter);
    // This also makes the row the parent of badge_, which was created without one.
    column->addLayout(top);
    preview_->setTextFormat(Qt::PlainText);
    preview_->setWordWrap(true);
    preview_->setForegroundRole(QPalette::PlaceholderText);
    // The text's own width is left out of the layout, so a long preview cannot widen the row.
    preview_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(preview_);
    column->addStretch(1);
}

HistoryRowView::~HistoryRowView() = default;

void HistoryRowView::show(const DictationRecord& record, const std::string& time) {
    const std::string app = record.app.value_or("Unknown app");
    const std::optional<std::string> badge = record.badge();
    time_->setText(QString::fromStdString(time));
    app_->setText(QString::fromStdString(app));
    // The flag is true for a badge other than "Fixed", and false when there is none.
    badge_->show(badge, badge.has_value() && *badge != "Fixed");
    text_ = record.text;
    layoutPreview();
    std::string label = app + ", " + time;
    if (badge) label += ", " + *badge;
    label += ". " + record.text;
    setAccessibleName(QString::fromStdString(label));
}

QString HistoryRowView::preview(const std::string& text, const QFont& font, int width, int lines) {
    QString plain = QString::fromStdString(text);
    plain.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (width <= 0 || lines <= 0) return plain;
    QTextLayout layout(plain, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int shownLines = 0;
    int lastStart = 0;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (shownLines == lines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
        ++shownLines;
    }
    layout.endLayout();
    // Text that fits in the lines comes back whole, with no ellipsis.
    if (!more) return plain;
    const QFontMetrics metrics(font);
    const QString last = metrics.elidedText(plain.mid(lastStart) , Qt::ElideRight, width);
    QString shown = plain.left(lastStart);
    // A line that ends the text shown before the cut keeps its own break.
    if (!shown.isEmpty() && !shown.endsWith(QLatin1Char(' '))) shown += QChar(0x200B);
    return shown + last;
}

void HistoryRowView::layoutPreview() {
    // Takes off the column's left and right margins. A row 300 wide wraps at 288; one 90 wide
    // wraps at 100 rather than 78, so a row with little or no width yet still gets a preview of
    // some words.
    const int wrap = std::max(QWidget::width() - 2 * inset, 100);
    preview_->setText(preview(text_, preview_->font(), wrap, previewLines));
}

void HistoryRowView::resizeEvent(QResizeEvent* event) {
    // A width of 259 gives the compact form, 260 the full one.
    badge_->setCompact(event->size().width() < compactWidth);
    QWidget::resizeEvent(event);
    layoutPreview();
}

}  // namespace auren
