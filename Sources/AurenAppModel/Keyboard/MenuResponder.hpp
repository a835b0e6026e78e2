#pragma once

#include <optional>
#include <string>

#include "AurenAppModel/Keyboard/MenuCommand.hpp"

namespace auren {

// How an item shows now: enabled or not, a title of the moment ("Show
// Sidebar" for "Hide Sidebar"; none keeps the item's own), a check mark
// (none: the item has none).
struct MenuItemState {
    bool enabled = false;
    std::optional<std::string> title;
    std::optional<bool> checked;
    bool operator==(const MenuItemState&) const = default;
};

// What answers the menu's commands for a window or for the application:
// `validate` says how an item of a command it answers shows (none: it does
// not answer that command, the next answerer is asked), `perform` carries
// out a command it answered as enabled.
class MenuResponder {
public:
    virtual ~MenuResponder() = default;

    virtual std::optional<MenuItemState> validate(MenuCommand command, int tag) = 0;
    virtual void perform(MenuCommand command, int tag) = 0;
};

}  // namespace auren
