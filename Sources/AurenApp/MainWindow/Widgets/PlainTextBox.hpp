#pragma once

#include <string>

#include <QMessageBox>

namespace auren {

// A message box whose texts are plain: a meeting's or a file's name in them
// is never read as markup, nor a link in them opened. Titled "Murmel".
struct PlainTextBox {
    // Gives `box` its icon, title and the two texts.
    static void fill(QMessageBox& box, QMessageBox::Icon icon, const std::string& message,
                     const std::string& informative);
    // Opens a warning with an OK button over `window`, modal to that window,
    // named `objectName` and deleted once closed; returns at once.
    static void openWarning(QWidget* window, const char* objectName, const std::string& message,
                            const std::string& informative);
};

}  // namespace auren
