#pragma once

#include <QPalette>
#include <QPixmap>
#include <QString>

#include "AurenAppModel/Setup/SetupAssistantPage.hpp"

// The marks in front of the setup assistant's rows, drawn by the app itself:
// a filled green circle with a check, a dashed circle, a filled orange circle
// with an exclamation mark, and a circle with a minus.
namespace auren::SetupAssistantMarks {

// The mark drawn `size` pixels square, in the colours of `palette` where a
// mark is drawn in a secondary colour.
QPixmap pixmap(SetupAssistantPage::Mark mark, int size, const QPalette& palette);

// What the mark says to assistive technology ("Done", "Under way", ...).
QString spoken(SetupAssistantPage::Mark mark);

}  // namespace auren::SetupAssistantMarks
