/*
 * Builds the whole sheet in its constructor, two labels, a name field and a button box in one
 * column, and ties both buttons straight to the dialog's result. Nothing checks the name on the
 * way, so Create also works with an empty field. name() reads the field itself, so it needs the
 * sheet to be still there.
 */
#include "AurenApp/Review/Window/NewSpeakerSheet.hpp"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace auren {

NewSpeakerSheet::NewSpeakerSheet(std::size_t turns, QWidget* parent) : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("New Speaker"));
    message_ = new QLabel(QString::fromStdString(message(turns)));
    message_->setTextFormat(Qt::PlainText);
    QFont bold = message_->font();
    bold.setBold(true);
    message_->setFont(bold);
    auto* informative = new QLabel(QString::fromUtf8(informativeText));
    informative->setTextFormat(Qt::PlainText);
    informative->setWordWrap(true);
    name_ = new QLineEdit;
    name_->setPlaceholderText(QString::fromUtf8(placeholder));
    name_->setFixedSize(fieldWidth, fieldHeight);
    name_->setAccessibleName(QString::fromUtf8(placeholder));
    auto* buttons = new QDialogButtonBox;
    create_ = buttons->addButton(QStringLiteral("Create"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // Return in the name field presses the default button, so a name can be confirmed from the
    // keyboard.
    create_->setDefault(true);
    create_->setAutoDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(message_);
    column->addWidget(informative);
    column->addWidget(name_);
    column->addWidget(buttons);
    // Comes after the layout has made the field a child of the sheet: Qt then remembers it and
    // gives it the focus once the sheet appears.
    name_->setFocus(Qt::OtherFocusReason);
}

std::string NewSpeakerSheet::message(std::size_t turns) {
    if (turns == 1) return "New speaker for this turn";
    return "New speaker for " + std::to_string(turns) + " turns";
}

std::string NewSpeakerSheet::name() const { return name_->text().toStdString(); }

}  // namespace auren
