/*
 * Puts a line of text and its tone on a label, changing only what differs, so that a repeated call
 * with the same line does no work. A label that wraps goes through `wrapping` first, because
 * `show` takes its height from the width fixed there.
 */
#include "AurenApp/MeetingStart/MeetingStartLook.hpp"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QString>

namespace auren::MeetingStartLook {

const char* toneName(MeetingStartTone tone) {
    switch (tone) {
        case MeetingStartTone::normal:
            return "normal";
        case MeetingStartTone::secondary:
            return "secondary";
        case MeetingStartTone::orange:
            return "orange";
        case MeetingStartTone::red:
            return "red";
    }
    return "normal";
}

void wrapping(QLabel* label, int pixelSize, int width) {
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setWordWrap(true);
    // A fixed width also sets the maximum width, which `show` reads to work out the height.
    label->setFixedWidth(width);
    // Device or error text with angle brackets is shown as written, not read as markup.
    label->setTextFormat(Qt::PlainText);
}

bool show(QLabel* label, const MeetingStartLine& line) {
    const QString text = QString::fromStdString(line.text);
    const bool changed = label->text() != text;
    if (changed) {
        label->setText(text);
        // A wrapped label is as high as its lines at its own width: the
        // layouts size it by its hint, which guesses another width.
        if (label->wordWrap()) label->setFixedHeight(label->heightForWidth(label->maximumWidth()));
    }
    const char* const name = toneName(line.tone);
    // An unset property reads as an empty string, which no tone is named, so the first call sets
    // the colour even for `normal`.
    if (label->property("tone").toString() != QLatin1String(name)) {
        label->setProperty("tone", QString::fromLatin1(name));
        // Only the text colour is set: every other role follows the window.
        QPalette palette;
        switch (line.tone) {
            case MeetingStartTone::normal:
                break;
            case MeetingStartTone::secondary:
                // `show` leaves the placeholder role alone, so this grey is right even when the
                // label was orange or red before.
                palette.setColor(QPalette::WindowText, label->palette().color(QPalette::PlaceholderText));
                break;
            case MeetingStartTone::orange:
                palette.setColor(QPalette::WindowText, QColor::fromRgb(orangeRGB));
                break;
            case MeetingStartTone::red:
                palette.setColor(QPalette::WindowText, QColor::fromRgb(redRGB));
                break;
        }
        label->setPalette(palette);
    }
    return changed;
}

}  // namespace auren::MeetingStartLook
