#pragma once

#include <string>

namespace auren {

// One status badge of a meeting-list row: its text, shown as it is, and how
// the list draws it.
struct MeetingListBadge {
    enum class Kind {
        live,      // a running recording
        paused,    // a paused recording
        progress,  // work under way
        warning,   // a problem
        note,      // a neutral fact
    };

    std::string text;
    Kind kind = Kind::note;

    bool operator==(const MeetingListBadge&) const = default;
};

}  // namespace auren
