/*
 * Puts the preset selection in place after QLineEdit's own focus handling, which could otherwise
 * replace it; a range beyond the text is ignored.
 */
#include "AurenApp/MainWindow/MeetingContent/PreselectingTextField.hpp"

#include <QFocusEvent>

namespace auren {

void PreselectingTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!initialSelection || initialSelection->location < 0 || text().size() < initialSelection->end()) return;
    setSelection(initialSelection->location, initialSelection->length);
}

}  // namespace auren
