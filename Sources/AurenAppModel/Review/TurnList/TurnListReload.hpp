#pragma once

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraph.hpp"
#include "AurenSpeakers/Recognition/MeetingTurnHint.hpp"

namespace auren {

// Which rows of the turn list an update reloads and whose heights it renews.
struct TurnListReload {
    // The list before and after the update.
    struct Side {
        const std::vector<ReviewParagraph>* paragraphs = nullptr;
        const std::vector<std::string>* shownTexts = nullptr;                      // by row
        const std::unordered_map<std::string, std::string>* labels = nullptr;      // by speaker ID
        const std::unordered_map<std::string, MeetingTurnHint>* hints = nullptr;   // by turn ID
    };

    bool all = false;          // the whole table reloads
    std::set<int> rows;        // else these rows
    std::set<int> heights;     // and these rows' heights are renewed

    // With the same paragraph IDs in the same order, a row reloads when its
    // paragraph, its shown text, its speaker's label or its hint changed, and
    // every visible row reloads when the speaker menus are stale; a height is
    // renewed when the text or the word spans changed. Otherwise all reload.
    static TurnListReload plan(const Side& before, const Side& after, bool menusStale,
                               const std::vector<int>& visibleRows);

    // The hint of the first of the paragraph's turns that has one.
    static std::optional<MeetingTurnHint> hint(const ReviewParagraph& paragraph,
                                               const std::unordered_map<std::string, MeetingTurnHint>& hints);

    bool operator==(const TurnListReload&) const = default;
};

}  // namespace auren
