#pragma once

#include <optional>
#include <string_view>

#include "AurenCore/Language/SpokenCodeVocabulary.hpp"

namespace auren::SpokenCode {

// Lower-cased names and identifiers of terminal applications: the names and
// bundle identifiers of the desktop terminals Murmel knows from elsewhere, and
// the X11 WM_CLASS names and desktop ids of the Linux terminals
// ("gnome-terminal-server", "org.gnome.console", "konsole", ...).
const WordSet& terminalAppNames();

// Whether an application, named by its name, WM_CLASS or desktop id (with or
// without ".desktop"), in any letter case, is a terminal. Dictated code goes
// to a terminal without backticks.
bool isTerminal(std::optional<std::string_view> appName);

}  // namespace auren::SpokenCode
