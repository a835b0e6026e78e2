/*
 * Asks Qt for the user's Music folder and the interface languages and hands both back as UTF-8
 * standard strings, so callers need no Qt types; nothing is kept between calls.
 */
#include "AurenApp/Reading/DesktopReadingFacts.hpp"

#include <QLocale>
#include <QStandardPaths>
#include <QStringList>

namespace auren::DesktopReadingFacts {

std::optional<std::string> musicFolder() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty()) return std::nullopt;
    return music.toStdString();
}

std::vector<std::string> interfaceLanguages() {
    std::vector<std::string> languages;
    for (const QString& language : QLocale::system().uiLanguages()) languages.push_back(language.toStdString());
    return languages;
}

}  // namespace auren::DesktopReadingFacts
