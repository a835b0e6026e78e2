#pragma once

#include <cstddef>
#include <string>
#include <vector>

class QWidget;

namespace auren {

// An application-modal question in a message box whose texts are plain
// (a meeting's or a file's name is never read as markup), titled "Murmel".
struct PlainTextQuestion {
    // The box's object name, for tests to find it.
    std::string name;
    bool warning = false;
    std::string message;
    std::string informative;
    // At least one, in the order shown.
    std::vector<std::string> buttons;
    std::size_t defaultButton = 0;
    std::size_t escapeButton = 0;
    // The window it belongs to, raised and activated first; none: the app's.
    QWidget* window = nullptr;

    // Runs the box modally; the index of the button chosen, `escapeButton`
    // when it was closed otherwise (0 without buttons).
    std::size_t ask() const;
};

}  // namespace auren
