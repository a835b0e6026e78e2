#pragma once

#include <memory>
#include <string>
#include <utility>

#include "AurenMeeting/Workspace/Review/Choices/AssignChoice.hpp"
#include "AurenMeeting/Workspace/Review/Choices/HintChoice.hpp"

namespace auren {

// One entry of a speaker menu as the review describes it; whoever shows the
// menu makes its own items from these and acts on the choice they carry.
struct AssignMenuItem {
    enum class Kind {
        item,       // a titled item, carrying a choice or not
        separator,  // a line between groups
        section,    // a group's header, titled
    };

    Kind kind = Kind::item;
    std::string title;
    std::shared_ptr<const AssignChoice> assign;  // what choosing it gives the turns to
    std::shared_ptr<const HintChoice> hint;      // the voice hint it accepts
    std::string toolTip;                         // empty: none

    static AssignMenuItem separator() { return AssignMenuItem{.kind = Kind::separator}; }
    static AssignMenuItem section(std::string title) {
        return AssignMenuItem{.kind = Kind::section, .title = std::move(title)};
    }
    static AssignMenuItem choosing(std::string title, AssignChoice::Kind kind) {
        return AssignMenuItem{.title = std::move(title),
                              .assign = std::make_shared<const AssignChoice>(std::move(kind))};
    }
};

}  // namespace auren
