#pragma once

#include <optional>
#include <string>
#include <vector>

namespace auren {

// What an item of the menu bar asks for. The items name no receiver: the
// key window's text field, the key window's own answerer, then the
// application's answer them, in that order (see MenuRouter).
enum class MenuCommand {
    showAbout,
    checkForUpdates,
    showSettings,
    terminate,
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
    focusSearch,
    restoreDeletedWords,
    toggleSidebar,
    toggleSpeakers,
    toggleShortInterjections,
    showMainSection,
    performClose,
    performMiniaturize,
    showMainWindow,
};

// One item of a menu: a separator, or a title with its command, its tag
// (the section of "Go" items, else 0) and its shortcut in the toolkit's
// portable form ("Ctrl+Shift+Z"; empty for none).
struct MenuEntry {
    std::string title;
    std::optional<MenuCommand> command;
    int tag = 0;
    std::string shortcut;

    bool separator() const noexcept { return !command.has_value(); }
    bool operator==(const MenuEntry&) const = default;
};

// One menu of the bar: its title and items in order.
struct MenuDescription {
    std::string title;
    std::vector<MenuEntry> entries;
    bool operator==(const MenuDescription&) const = default;
};

}  // namespace auren
