/*
 * Finds the speakers whose latest journal edit is still a name given live. One pass resolves each
 * edit to the speaker IDs it touches, following a revert back to the edit it undoes. A second pass
 * takes the named speakers without a profile, looks up the last edit that touches any of their
 * members, and tests that edit alone.
 */
#include "AurenAppModel/Review/Window/LiveNamedSpeakers.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <type_traits>
#include <variant>

namespace auren {

namespace {

// The speakers an edit names, links, rejects, merges or makes; a revert
// touches what the edit it reverts touched.
std::vector<std::string> touchedBy(const SpeakerEditAction& action,
                                   const std::map<std::string, const SpeakerEdit*>& byID, int depth = 0) {
    return std::visit(
        [&](const auto& value) -> std::vector<std::string> {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind, SpeakerEditAction::Rename> ||
                          std::is_same_v<Kind, SpeakerEditAction::LinkProfile> ||
                          std::is_same_v<Kind, SpeakerEditAction::RejectProfile> ||
                          std::is_same_v<Kind, SpeakerEditAction::NewSpeaker>) {
                return {value.speakerID};
            } else if constexpr (std::is_same_v<Kind, SpeakerEditAction::Merge>) {
                return {value.from, value.into};
            } else if constexpr (std::is_same_v<Kind, SpeakerEditAction::Revert>) {
                const auto reverted = byID.find(value.editID);
                // A revert of a revert of ...: a journal cannot nest deeper
                // than it is long, and a damaged one must not loop.
                if (reverted == byID.end() || depth > static_cast<int>(byID.size())) return {};
                // Two edits that revert each other end here too: with two entries in byID, depths
                // 0, 1 and 2 recurse and depth 3 returns an empty list.
                return touchedBy(reverted->second->action, byID, depth + 1);
            } else {
                return {};
            }
        },
        action.value);
}

}  // namespace

std::vector<LiveNamedSpeakers::Named> LiveNamedSpeakers::unlinked(const SpeakerProjection& projection,
                                                                  const std::vector<SpeakerEdit>& journal) {
    const std::set<std::string> applied(projection.appliedEditIDs.begin(), projection.appliedEditIDs.end());
    std::map<std::string, const SpeakerEdit*> byID;
    // The map points into journal, and emplace keeps the first edit when an ID occurs twice.
    for (const SpeakerEdit& edit : journal) byID.emplace(edit.id, &edit);
    std::vector<std::vector<std::string>> touched;
    // Runs parallel to journal, index for index, and includes edits that were not applied.
    for (const SpeakerEdit& edit : journal) touched.push_back(touchedBy(edit.action, byID));
    std::vector<Named> named;
    for (const ProjectedSpeaker& speaker : projection.speakers) {
        if (speaker.profileID || !speaker.explicitName) continue;
        const std::vector<std::string> members =
            speaker.memberIDs.empty() ? std::vector<std::string>{speaker.id} : speaker.memberIDs;
        const SpeakerEdit* last = nullptr;
        for (std::size_t index = 0; index < journal.size(); ++index) {
            const std::vector<std::string>& ids = touched[index];
            const bool touches = std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
                return std::find(members.begin(), members.end(), id) != members.end();
            });
            // Later hits replace earlier ones: with a live rename at index 0 and a rejection at
            // index 3, last ends on index 3 and the speaker is passed over.
            if (touches) last = &journal[index];
        }
        // Whether the edit was applied is tested after the search, not during it, so a later edit
        // that was not applied still rules the speaker out instead of letting an older rename
        // through.
        if (last == nullptr || last->source != "live" || !applied.contains(last->id)) continue;
        const auto* rename = std::get_if<SpeakerEditAction::Rename>(&last->action.value);
        if (rename == nullptr || rename->name != speaker.explicitName) continue;
        named.push_back({speaker.id, *speaker.explicitName});
    }
    return named;
}

}  // namespace auren
