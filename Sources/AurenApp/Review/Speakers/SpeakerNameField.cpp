/*
 * Turns the combo box's several signals and key events into one commit and one begin and end of
 * editing. Return and chosen entries lead to `enterSoon`, which merges them and calls `onEntered`
 * from the event loop. Typing and focus changes drive `inEditing_` and `typed_`, which
 * `noteFocusMoved` resets when the editing ends.
 */
#include "AurenApp/Review/Speakers/SpeakerNameField.hpp"

#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace auren {

SpeakerNameField::SpeakerNameField(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // A typed name must not become an entry: the owner uses an entry's index to find the person.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(maximumListedPeople);
    auto* completer = new QCompleter(model(), this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    setCompleter(completer);
    connect(this, &QComboBox::activated, this, [this](int) {
        if (!leaving_ && !filling_) enterSoon();
    });
    connect(lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!filling_) enterSoon();
    });
    // `textEdited` fires for the user's changes but not for `setText`, so `fill` does not begin an
    // editing.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) {
        inEditing_ = true;
        if (typed_) return;
        typed_ = true;
        if (onBeganEditing) onBeganEditing(*this);
    });
}

void SpeakerNameField::fill(const std::vector<std::string>& names, const std::string& text,
                            const std::string& placeholder) {
    filling_ = true;
    clear();
    for (const std::string& name : names) addItem(QString::fromStdString(name));
    // Adding to an empty combo box makes its first entry current, and changing the index rewrites
    // the line editor. The choice is therefore cleared before the text is set.
    setCurrentIndex(-1);
    lineEdit()->setText(QString::fromStdString(text));
    lineEdit()->setPlaceholderText(QString::fromStdString(placeholder));
    filling_ = false;
}

QString SpeakerNameField::text() const { return lineEdit()->text(); }

bool SpeakerNameField::isActive() const {
    const QWidget* focus = window()->focusWidget();
    return focus != nullptr && (focus == this || focus == lineEdit());
}

void SpeakerNameField::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QComboBox::keyPressEvent(event);
        return;
    }
    // Kept from the combo box, which would take a typed text matching an
    // entry as that entry chosen.
    enterSoon();
    event->accept();
}

void SpeakerNameField::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    inEditing_ = true;
}

void SpeakerNameField::focusOutEvent(QFocusEvent* event) {
    leaving_ = true;
    QComboBox::focusOutEvent(event);
    leaving_ = false;
    noteFocusMoved();
}

void SpeakerNameField::noteFocusMoved() {
    // A list of its own popping up or the window going to the back leaves
    // the field its window's focus: the editing goes on.
    if (!inEditing_ || isActive()) return;
    inEditing_ = false;
    typed_ = false;
    if (onEndedEditing) onEndedEditing(*this);
}

void SpeakerNameField::enterSoon() {
    if (entering_) return;
    entering_ = true;
    // With this field as the timer's context, the commit is dropped if the field is destroyed
    // first. The flag is reset before the callback so that a new commit can be queued from there.
    QTimer::singleShot(0, this, [this] {
        entering_ = false;
        if (onEntered) onEntered(*this);
    });
}

}  // namespace auren
