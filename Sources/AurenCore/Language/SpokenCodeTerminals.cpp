/*
 * Tells whether an application name belongs to a terminal by exact lookup in a fixed set, after
 * lower-casing the name and, if needed, dropping a desktop file suffix.
 */
#include "AurenCore/Language/SpokenCodeTerminals.hpp"

#include <string>

#include "AurenCore/Text/Unicode.hpp"

namespace auren::SpokenCode {

// Entries must be written in lower case, since isTerminal lowers only the name it is given.
const WordSet& terminalAppNames() {
    static const WordSet names{
        "terminal", "iterm", "iterm2", "ghostty", "wezterm", "kitty", "alacritty", "warp", "rex", "rex beta",
        "herdr", "screen sharing", "com.apple.terminal", "com.googlecode.iterm2", "com.mitchellh.ghostty",
        "com.github.wez.wezterm", "net.kovidgoyal.kitty", "org.alacritty", "dev.warp.warp-stable",
        "com.superlogical.rex", "dev.herdr.app", "com.apple.screensharing",
        // Linux terminals by WM_CLASS or desktop id.
        "gnome-terminal-server", "org.gnome.console", "konsole", "xterm", "xfce4-terminal", "tilix", "terminator",
        "foot", "org.wezfurlong.wezterm", "urxvt",
    };
    return names;
}

bool isTerminal(std::optional<std::string_view> appName) {
    if (!appName) return false;
    std::string name = Unicode::lowercased(*appName);
    if (terminalAppNames().contains(name)) return true;
    constexpr std::string_view desktopSuffix = ".desktop";
    // "org.gnome.Console.desktop" is lowered, misses the first lookup, loses its suffix and is
    // then found as "org.gnome.console".
    if (name.ends_with(desktopSuffix)) name.resize(name.size() - desktopSuffix.size());
    return terminalAppNames().contains(name);
}

}  // namespace auren::SpokenCode
