/*
 * Builds a centred column of image, title, text and button once, then refills it for each new
 * content. The constructor makes the widgets and their fixed styling; the two-argument show() sets
 * what varies and hides the parts the content lacks. A click goes to whichever closure is set at
 * that moment.
 */
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"

namespace auren {

SectionEmptyView::SectionEmptyView(QWidget* parent)
    : QWidget(parent),
      image_(new QLabel(this)),
      title_(new QLabel(this)),
      text_(new QLabel(this)),
      button_(new QPushButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    // This stretch and the equal one at the end share the spare height, which centres the column
    // vertically.
    layout->addStretch(1);
    image_->setAlignment(Qt::AlignCenter);
    image_->setFixedHeight(symbolSize);
    layout->addWidget(image_, 0, Qt::AlignHCenter);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    // Scales the inherited size, so a 12 point font gives a 15 point title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title_->setFont(titleFont);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    title_->setTextFormat(Qt::PlainText);
    layout->addWidget(title_);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    text_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(text_);
    layout->addSpacing(4);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // Until content arrives the optional parts stay hidden; the text label is merely empty.
    image_->hide();
    title_->hide();
    button_->hide();
    connect(button_, &QPushButton::clicked, this, [this] {
        if (onAction) onAction();
    });
}

SectionEmptyView::~SectionEmptyView() = default;

// Only the children change here: the view itself becomes visible through QWidget::show() or its
// parent. Every part is set on each call, so nothing of the previous content remains.
void SectionEmptyView::show(const Content& content, bool enabled) {
    QPixmap symbol;
    if (content.symbol) {
        // The colour is drawn into the pixmap, so a later palette change shows only after another
        // call.
        symbol = SymbolImage::pixmap(*content.symbol, symbolSize, palette().color(QPalette::PlaceholderText));
    }
    image_->setPixmap(symbol);
    image_->setVisible(!symbol.isNull());

    title_->setText(content.title ? QString::fromStdString(*content.title) : QString());
    title_->setVisible(content.title.has_value());
    text_->setText(QString::fromStdString(content.text));

    const QString action = content.action ? QString::fromStdString(*content.action) : QString();
    button_->setText(action);
    button_->setToolTip(action);
    button_->setEnabled(enabled);
    button_->setVisible(content.action.has_value());
    if (content.prominent) {
        // Starts from the button's present palette and alters two roles. Highlight and
        // HighlightedText are left as they are, so repeated prominent calls give the same colours.
        QPalette accent = button_->palette();
        accent.setColor(QPalette::Button, accent.color(QPalette::Highlight));
        accent.setColor(QPalette::ButtonText, accent.color(QPalette::HighlightedText));
        button_->setPalette(accent);
        button_->setDefault(true);
    } else {
        // An empty palette removes the override, and the button inherits its colours again.
        button_->setPalette(QPalette());
        button_->setDefault(false);
    }
}

}  // namespace auren
