/*
 * Lays out one settings row and changes its parts in place as its line changes. Both constructors
 * end in `build`, which makes the mark, the detail line and the control area, so the setters use
 * those pointers without testing them. A row built around a given lead has no title label, and
 * `titleLabel` stays null for it.
 */
#include "AurenApp/Settings/SettingsRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"

namespace auren {

SettingsRow::SettingsRow(const QString& title, QWidget* parent) : QWidget(parent) {
    title_ = new QLabel(title, this);
    title_->setTextFormat(Qt::PlainText);
    build(title_);
}

SettingsRow::SettingsRow(QWidget* lead, QWidget* parent) : QWidget(parent) { build(lead); }

void SettingsRow::build(QWidget* lead) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    mark_ = new QLabel(this);
    // The mark's place is kept when there is none, so that the titles of
    // every row line up.
    mark_->setFixedSize(markSize, markSize);
    row->addWidget(mark_, 0, Qt::AlignTop);

    text_ = new QVBoxLayout;
    text_->setSpacing(2);
    // The lead may arrive with another parent; from here on the row owns it and deletes it with
    // itself.
    lead->setParent(this);
    text_->addWidget(lead);
    detail_ = new QLabel(this);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setForegroundRole(QPalette::PlaceholderText);
    QFont small = detail_->font();
    small.setPointSizeF(small.pointSizeF() * 0.92);
    detail_->setFont(small);
    // A new row has no detail, so the line starts hidden and takes no height until `setDetail`
    // gets a text.
    detail_->setVisible(false);
    text_->addWidget(detail_);
    row->addLayout(text_, 1);

    controls_ = new QHBoxLayout;
    controls_->setSpacing(6);
    row->addLayout(controls_, 0);
}

void SettingsRow::setDetail(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    if (detail_->text() != shown) detail_->setText(shown);
    detail_->setVisible(!text.empty());
}

void SettingsRow::setMark(Mark mark) {
    // `markShown_` starts as none, matching the empty label that `build` makes, so a first call
    // with none has nothing to draw.
    if (mark == markShown_) return;
    markShown_ = mark;
    switch (mark) {
        case Mark::none:
            mark_->clear();
            // The name has to go with the picture, or assistive technology would still read out
            // the previous mark.
            mark_->setAccessibleName(QString());
            return;
        case Mark::done:
            mark_->setPixmap(SymbolImage::pixmap("checkmark", markSize, QColor(0x2e, 0x9d, 0x4f)));
            mark_->setAccessibleName(QStringLiteral("Done"));
            break;
        case Mark::pending:
            mark_->setPixmap(SymbolImage::pixmap("clock", markSize, palette().color(QPalette::PlaceholderText)));
            mark_->setAccessibleName(QStringLiteral("Waiting"));
            break;
        case Mark::problem:
            mark_->setPixmap(
                SymbolImage::pixmap("exclamationmark.triangle", markSize, QColor(0xd9, 0x7a, 0x0b)));
            mark_->setAccessibleName(QStringLiteral("Needs attention"));
            break;
    }
}

void SettingsRow::showLine(const SettingsLine& line) {
    setMark(line.mark);
    setDetail(line.detail);
}

void SettingsRow::addControl(QWidget* control) {
    control->setParent(this);
    controls_->addWidget(control, 0, Qt::AlignTop);
}

// Only the left margin changes, so every wrapped line of the detail shifts while the lead stays
// put.
void SettingsRow::indentDetail(int pixels) { detail_->setContentsMargins(pixels, 0, 0, 0); }

}  // namespace auren
