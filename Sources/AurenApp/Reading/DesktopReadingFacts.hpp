#pragma once

#include <optional>
#include <string>
#include <vector>

namespace auren {

// What the desktop tells the Reading list, through Qt: the user's Music
// folder (XDG_MUSIC_DIR, else ~/Music) and the interface's languages.
namespace DesktopReadingFacts {

// None when the desktop names none.
std::optional<std::string> musicFolder();
// QLocale::uiLanguages(), most wanted first.
std::vector<std::string> interfaceLanguages();

}  // namespace DesktopReadingFacts

}  // namespace auren
