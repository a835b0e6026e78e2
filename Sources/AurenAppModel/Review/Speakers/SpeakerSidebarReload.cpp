#include "AurenAppModel/Review/Speakers/SpeakerSidebarReload.hpp"

#include <cstddef>

#include "AurenAppModel/Review/Speakers/SpeakerCellTexts.hpp"

namespace auren {

SpeakerSidebarReload SpeakerSidebarReload::plan(const std::vector<SpeakerSidebarRow>& before,
                                                const std::vector<SpeakerSidebarRow>& after, bool everything) {
    SpeakerSidebarReload reload;
    reload.all = everything || before.size() != after.size();
    for (std::size_t at = 0; !reload.all && at < after.size(); ++at) {
        reload.all = before[at].speaker.id != after[at].speaker.id;
    }
    if (reload.all) return reload;
    // Every row lists the other speakers in its merge menu: a speaker shown
    // there under a new title makes every row out of date.
    bool titlesChanged = false;
    for (std::size_t at = 0; !titlesChanged && at < after.size(); ++at) {
        titlesChanged = SpeakerCellTexts::mergeTitle(before[at].speaker) != SpeakerCellTexts::mergeTitle(after[at].speaker);
    }
    for (std::size_t at = 0; at < after.size(); ++at) {
        if (before[at] == after[at] && !titlesChanged) continue;
        reload.rows.insert(static_cast<int>(at));
        if (before[at].hasExtraLine() != after[at].hasExtraLine()) reload.heights.insert(static_cast<int>(at));
    }
    return reload;
}

}  // namespace auren
