#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Setup/SetupAssistantAction.hpp"

namespace auren {

// One page of the setup assistant, every text, mark and button of it, as the
// window draws it. Compared field by field: the window redraws only when the
// page it is given differs from the one it shows.
struct SetupAssistantPage {
    // The mark in front of a row, in this order.
    enum class Mark { done, pending, problem, off };

    // A row of the page's grid. Its button shows only when it has both a
    // title and an action; its link only beside a shown button and with both
    // a title and an action.
    struct Row {
        Mark mark = Mark::pending;
        std::string title;
        std::string detail;
        std::optional<std::string> button;
        std::optional<SetupAssistantAction> action;
        std::optional<std::string> link;
        std::optional<SetupAssistantAction> linkAction;

        bool operator==(const Row&) const = default;
    };

    struct Button {
        std::string title;
        SetupAssistantAction action = SetupAssistantAction::next;
        bool enabled = true;

        bool operator==(const Button&) const = default;
    };

    std::string title;
    std::string body;
    // Show the "Dictation language" label and pop-up.
    bool showsLanguage = false;
    std::vector<Row> rows;
    // The meetings check box's state; none for no check box.
    std::optional<bool> meetings;
    // A small paragraph under the rows and the check box.
    std::optional<std::string> note;
    // The smallest paragraph, last before the buttons.
    std::optional<std::string> footer;
    // The button bar's left and right ends; the last trailing button is the
    // default one.
    std::vector<Button> leading;
    std::vector<Button> trailing;

    bool operator==(const SetupAssistantPage&) const = default;
};

}  // namespace auren
