/*
 * Builds the font on the first call; a later change of the application font does not reach it.
 */
#include "AurenApp/Review/Turns/TurnTextFont.hpp"

#include <QApplication>

namespace auren::TurnTextFont {

const QFont& shared() {
    static const QFont font = [] {
        QFont made = QApplication::font();
        made.setPixelSize(13);
        return made;
    }();
    return font;
}

}  // namespace auren::TurnTextFont
