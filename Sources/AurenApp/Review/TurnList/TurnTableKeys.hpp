#pragma once

#include <Qt>

namespace auren {

// What a key press in the turn table asks for.
struct TurnTableKeys {
    enum class Route {
        table,      // the table's own handling only
        digit,      // onDigit with `digit`, nothing else
        returnKey,  // onReturn, nothing else
        scroll,     // onKeyboardScroll, then the table's own handling
    };
    Route route = Route::table;
    int digit = 0;  // 1 to 9 for Route::digit

    // A press is plain when Shift, Ctrl, Alt and Meta are all up (the
    // keypad's flag does not count). Plain 1 to 9 (`text` exactly that
    // digit) are digits; plain Return and Enter return; the arrows up and
    // down, Page Up, Page Down, Home and End scroll with any modifiers;
    // everything else, 0 and Shift-digits included, goes to the table.
    static TurnTableKeys decide(int key, Qt::KeyboardModifiers modifiers, const char16_t* text, int textLength);

    bool operator==(const TurnTableKeys&) const = default;
};

}  // namespace auren
