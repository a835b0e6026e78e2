#pragma once

#include <set>
#include <vector>

#include "AurenAppModel/Review/Speakers/SpeakerSidebarRow.hpp"

namespace auren {

// What an update of the speakers sidebar reloads: the whole table, or the
// rows that differ, some of them with a new height.
struct SpeakerSidebarReload {
    bool all = false;
    std::set<int> rows;     // reloaded (without `all`)
    std::set<int> heights;  // of `rows`, those whose extra line came or went

    // The whole table when `everything` (the people or the edit permission
    // changed), when the number of rows changed or when the speakers stand
    // in another order; else the rows that differ in any field, and every
    // row when a speaker's number or label changed (the merge menus list
    // them).
    static SpeakerSidebarReload plan(const std::vector<SpeakerSidebarRow>& before,
                                     const std::vector<SpeakerSidebarRow>& after, bool everything);

    bool operator==(const SpeakerSidebarReload&) const = default;
};

}  // namespace auren
