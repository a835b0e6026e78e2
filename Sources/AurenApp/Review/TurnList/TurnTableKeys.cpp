/*
 * Sorts a key press into the route that handles it, testing plain digits and Return before the
 * keys that scroll.
 */
#include "AurenApp/Review/TurnList/TurnTableKeys.hpp"

namespace auren {

TurnTableKeys TurnTableKeys::decide(int key, Qt::KeyboardModifiers modifiers, const char16_t* text, int textLength) {
    const bool plain =
        !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Key and text have to agree: Key_3 with the text 3 gives 2 on both sides, hence digit 3. The
    // length is tested before text[0] is read.
    if (plain && key >= Qt::Key_1 && key <= Qt::Key_9 && textLength == 1 && text[0] >= u'1' && text[0] <= u'9' &&
        text[0] - u'1' == key - Qt::Key_1) {
        return {Route::digit, key - Qt::Key_0};
    }
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) return {Route::returnKey, 0};
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return {Route::scroll, 0};
        default:
            return {Route::table, 0};
    }
}

}  // namespace auren
