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
};

}  // namespace auren
