/*
 * Draws a tinted, rounded strip with a line of guidance and a help button, hidden when built.
 * show(message) changes only the label's text and colour, not whether the strip is visible. That
 * overload hides QWidget::show() by name, so visibility is set through QWidget.
 */
#include "AurenApp/Review/Window/EditModeBanner.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>

#include "AurenApp/MainWindow/Widgets/HelpPopoverButton.hpp"

namespace auren {

EditModeBanner::EditModeBanner(QWidget* parent)
    : QWidget(parent), label_(new QLabel(QString::fromUtf8(defaultText))),
      helpButton_(new HelpPopoverButton(keysHelp, "Editing keys")) {
    setObjectName(QStringLiteral("editModeBanner"));
    setAccessibleName(QStringLiteral("Edit mode"));
    label_->setWordWrap(true);
    // Plain text shows markup characters in a message as they are written.
    label_->setTextFormat(Qt::PlainText);
    QFont font = label_->font();
    font.setPointSize(12);
    font.setWeight(QFont::Medium);
    label_->setFont(font);
    // Installing the layout on this widget makes it the parent, and so the owner, of the label and
    // button added below.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 8, 6);
    row->setSpacing(8);
    row->addWidget(label_, 1);
    row->addWidget(helpButton_, 0, Qt::AlignVCenter);
    QWidget::hide();
}

void EditModeBanner::show(const std::optional<std::string>& message) {
    const QString text = QString::fromStdString(message ? *message : std::string(defaultText));
    if (label_->text() != text) label_->setText(text);
    QPalette palette = label_->palette();
    // The default colour comes from the banner's own palette, not the label's, which may still
    // hold the orange.
    palette.setColor(QPalette::WindowText, message ? QColor(255, 149, 0) : QWidget::palette().color(QPalette::WindowText));
    label_->setPalette(palette);
}

void EditModeBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor accent = palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(0.14F);
    accent.setAlphaF(0.5F);
    painter.setPen(QPen(accent, 1));
    painter.setBrush(fill);
    // The half-pixel inset keeps the 1-pixel border inside the widget: at 100 by 30 it runs from
    // 0.5 to 99.5 and 0.5 to 29.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

}  // namespace auren
