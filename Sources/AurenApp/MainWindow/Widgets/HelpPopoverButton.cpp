/*
 * Shows a help text in a popup under a round question mark button. The same text also serves as
 * tooltip and accessible description, so it can be had without a click. The popup is built on the
 * first click and reused afterwards, with only its size and position worked out again.
 */
#include "AurenApp/MainWindow/Widgets/HelpPopoverButton.hpp"

#include <algorithm>

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QVBoxLayout>

#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"

namespace auren {

HelpPopoverButton::HelpPopoverButton(const std::string& text, const std::string& label, QWidget* parent)
    : QToolButton(parent), text_(QString::fromStdString(text)) {
    setText(QString());
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setIconSize(QSize(16, 16));
    const QIcon symbol = SymbolImage::icon("questionmark.circle", palette().color(QPalette::ButtonText));
    // Without the symbol the button would be blank, so a plain question mark stands in.
    if (symbol.isNull()) {
        setText(QStringLiteral("?"));
    } else {
        setIcon(symbol);
    }
    setToolTip(text_);
    setAccessibleDescription(text_);
    setAccessibleName(QString::fromStdString(label));
    connect(this, &QToolButton::clicked, this, [this] { showPopover(); });
}

HelpPopoverButton::~HelpPopoverButton() = default;

void HelpPopoverButton::showPopover() {
    if (popover_ == nullptr) {
        // As a child of the button it is destroyed with it, and as a Qt::Popup it closes when the
        // user clicks elsewhere.
        popover_ = new QFrame(this, Qt::Popup);
        popover_->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(popover_);
        layout->setContentsMargins(12, 10, 12, 10);
        popoverLabel_ = new QLabel(text_, popover_);
        popoverLabel_->setWordWrap(true);
        popoverLabel_->setTextFormat(Qt::PlainText);
        // As wide as the text on one line, up to the limit; wrapped beyond.
        const int natural = popoverLabel_->fontMetrics().horizontalAdvance(text_) + 2;
        // Text 150 pixels wide gives a label of 152; anything beyond maximumTextWidth is held to
        // that and wraps.
        popoverLabel_->setFixedWidth(std::min(natural, maximumTextWidth));
        layout->addWidget(popoverLabel_);
    }
    popover_->adjustSize();
    // The popup is a window of its own, so the button's lower left corner is converted to screen
    // coordinates on each showing, as the button may have moved.
    popover_->move(mapToGlobal(QPoint(0, height())));
    popover_->show();
}

}  // namespace auren
