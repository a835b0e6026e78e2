/*
 * Builds a pane with a title, a text and, if asked for, a button, held at mid-height by equal
 * stretches above and below. A click runs pressed(), which calls the stored action.
 */
#include "AurenApp/MainWindow/History/PlaceholderPane.hpp"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace auren {

// The action is kept only when there is a button; without one, action_ stays empty and a call of
// pressed() does nothing.
PlaceholderPane::PlaceholderPane(const std::string& title, const std::string& text,
                                 const std::optional<std::string>& button, std::function<void()> action,
                                 QWidget* parent)
    : QWidget(parent), action_(button ? std::move(action) : nullptr), title_(new QLabel(this)), text_(new QLabel(this)) {
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(10);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    // A label font of 13 points gives a title of 20.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 20.0 / 13.0);
    title_->setFont(titleFont);
    title_->setTextFormat(Qt::PlainText);
    title_->setText(QString::fromStdString(title));
    stack->addWidget(title_, 0, Qt::AlignHCenter);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignHCenter);
    text_->setForegroundRole(QPalette::PlaceholderText);
    text_->setMaximumWidth(textWidth);
    text_->setText(QString::fromStdString(text));
    // Centred by stretches rather than by an alignment, so that the label
    // takes the width it is given and its wrapped height follows it in a
    // pane narrower than the text's width.
    auto* textRow = new QHBoxLayout;
    textRow->addStretch(1);
    // With stretches of 1, 100 and 1 the text gets nearly the whole row; once it reaches its
    // maximum width, the two side stretches share what is left.
    textRow->addWidget(text_, 100);
    textRow->addStretch(1);
    stack->addLayout(textRow);
    if (button) {
        button_ = new QPushButton(QString::fromStdString(*button), this);
        connect(button_, &QPushButton::clicked, this, [this] { pressed(); });
        stack->addWidget(button_, 0, Qt::AlignHCenter);
    }
    outer->addLayout(stack);
    outer->addStretch(1);
}

PlaceholderPane::~PlaceholderPane() = default;

void PlaceholderPane::pressed() {
    if (action_) action_();
}

}  // namespace auren
