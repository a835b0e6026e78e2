/*
 * Decides what a list update reloads by comparing two snapshots that the caller keeps alive behind
 * raw pointers. A changed sequence of paragraph IDs ends the comparison at once with a full
 * reload, so the row-by-row pass that follows can index both paragraph lists with the same row. No
 * table is touched and no state is kept between calls.
 */
#include "AurenAppModel/Review/TurnList/TurnListReload.hpp"

#include <unordered_set>

namespace auren {

namespace {

// A missing key reads as the empty string, so a speaker without a label and one with an empty
// label compare as equal.
const std::string& turnReloadLookup(const std::unordered_map<std::string, std::string>& map, const std::string& key) {
    static const std::string none;
    const auto found = map.find(key);
    return found == map.end() ? none : found->second;
}

}  // namespace

std::optional<MeetingTurnHint> TurnListReload::hint(const ReviewParagraph& paragraph,
                                                    const std::unordered_map<std::string, MeetingTurnHint>& hints) {
    if (hints.empty()) return std::nullopt;
    for (const ProjectedTurn& turn : paragraph.turns) {
        if (const auto found = hints.find(turn.id); found != hints.end()) return found->second;
    }
    return std::nullopt;
}

TurnListReload TurnListReload::plan(const Side& before, const Side& after, bool menusStale,
                                    const std::vector<int>& visibleRows) {
    TurnListReload reload;
    const std::vector<ReviewParagraph>& old = *before.paragraphs;
    const std::vector<ReviewParagraph>& now = *after.paragraphs;
    bool sameIDs = old.size() == now.size();
    for (std::size_t row = 0; sameIDs && row < now.size(); ++row) sameIDs = old[row].id() == now[row].id();
    if (!sameIDs) {
        reload.all = true;
        return reload;
    }
    // The speakers whose label changed: few, whatever the rows.
    std::unordered_set<std::string> relabelled;
    // Both maps are walked so that a label that was added or removed counts too: a speaker found
    // in one map alone has its label compared with the empty string.
    for (const auto* labels : {before.labels, after.labels}) {
        for (const auto& [speaker, label] : *labels) {
            if (turnReloadLookup(*before.labels, speaker) != turnReloadLookup(*after.labels, speaker)) {
                relabelled.insert(speaker);
            }
        }
    }
    const auto textAt = [](const std::vector<std::string>& texts, std::size_t row) -> const std::string& {
        static const std::string none;
        return row < texts.size() ? texts[row] : none;
    };
    for (std::size_t row = 0; row < now.size(); ++row) {
        const ReviewParagraph& paragraph = now[row];
        const bool same = paragraph == old[row];
        const bool textChanged = textAt(*after.shownTexts, row) != textAt(*before.shownTexts, row);
        const bool labelChanged =
            !relabelled.empty() && paragraph.speakerID() && relabelled.count(*paragraph.speakerID()) != 0;
        const bool hintChanged = hint(old[row], *before.hints) != hint(paragraph, *after.hints);
        const int at = static_cast<int>(row);
        // Rows are visited in ascending order, so the end position is the right hint and each
        // insertion stays cheap.
        if (!same || textChanged || labelChanged || hintChanged) reload.rows.insert(reload.rows.end(), at);
        // A changed label or hint reloads the row but leaves its height as it is.
        if (textChanged || (!same && paragraph.spans() != old[row].spans())) reload.heights.insert(at);
    }
    if (menusStale) {
        for (int row : visibleRows) {
            if (row >= 0 && row < static_cast<int>(now.size())) reload.rows.insert(row);
        }
    }
    return reload;
}

}  // namespace auren
