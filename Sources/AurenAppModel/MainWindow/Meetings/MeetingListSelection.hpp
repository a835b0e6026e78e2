#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace auren {

// What the Meetings list remembers of a bulk deletion: the meetings it
// removes, the meeting rows top to bottom when it started, and, once it has
// ended, the number of catalog reads started by then.
struct MeetingBulkSelection {
    std::set<std::string> targets;
    std::vector<std::string> order;
    std::optional<int> endedAfterRead;

    bool operator==(const MeetingBulkSelection&) const = default;
};

// Which meetings the list selects when it shows a catalog read, by session
// ID, never by row. Pure.
namespace MeetingListSelection {

struct Read {
    // The meeting asked for before the read (`select`), if any.
    std::optional<std::string> pending;
    // The pending meeting alone when there is one, else the selection.
    std::set<std::string> wanted;
    // The meeting rows top to bottom before the read.
    std::vector<std::string> previousOrder;
    // The IDs the read lists, and those of them the search shows.
    std::set<std::string> current;
    std::set<std::string> shown;
    std::optional<MeetingBulkSelection> bulk;
    // The read's generation (the reads started up to and with it).
    int read = 0;
};

struct Choice {
    std::set<std::string> selection;
    // The bulk memory kept for the next read; nothing once it is done with.
    std::optional<MeetingBulkSelection> bulk;

    bool operator==(const Choice&) const = default;
};

// A pending meeting is selected as asked. While a bulk deletion runs, and on
// reads started before its end, the wanted meetings that remain stay
// selected (none when none remains). The first read started after its end
// drops the memory and, when no wanted meeting remains, selects the shown
// meeting that followed the first deleted one in the old order, else the
// nearest before it. Without a bulk deletion, a selection whose meetings all
// vanished gives way to the successor of the vanished ones among the shown
// meetings; a selection with some meeting left stays as it is.
Choice choose(const Read& read);

}  // namespace MeetingListSelection

}  // namespace auren
