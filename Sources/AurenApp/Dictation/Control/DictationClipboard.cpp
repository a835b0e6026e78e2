/*
 * Replaces the desktop clipboard's text and reads it back, so that the result tells whether the
 * text arrived.
 */
#include "AurenApp/Dictation/Control/DictationClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace auren {

bool DictationClipboard::write(const std::string& text) {
    // The clipboard needs a GUI application; the cast also gives null for a plain QCoreApplication
    // or none.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const QString value = QString::fromStdString(text);
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(value, QClipboard::Clipboard);
    return clipboard->text(QClipboard::Clipboard) == value;
}

}  // namespace auren
