/*
 * Decides from saved journal lines whether a batch is the one a link or a confirmation wrote, and
 * builds the merge actions and voice-learning requests that go with such saves. The batch tests
 * read a line's kind and speaker through small helpers that return null for another kind, so a
 * mismatch simply fails the test. Position carries the meaning throughout: a link comes directly
 * before its rename, and an optimistic action is paired with the saved line at the same index.
 * Nothing is kept between calls, and results are returned by value.
 */
#include "AurenMeeting/Workspace/Review/Saving/ReviewSaveRules.hpp"

#include <cstddef>
#include <utility>
#include <variant>

namespace auren {

namespace {

// The kinds allowed after the leading pair of a link batch; a split there, for instance, means the
// batch is not a link's.
bool savedIsPeopleLevel(const SpeakerEditAction& action) {
    return std::holds_alternative<SpeakerEditAction::Rename>(action.value) ||
           std::holds_alternative<SpeakerEditAction::LinkProfile>(action.value) ||
           std::holds_alternative<SpeakerEditAction::RejectProfile>(action.value) ||
           std::holds_alternative<SpeakerEditAction::Merge>(action.value);
}

// The pointer refers into the action passed in, so it is valid only as long as that action lives.
const std::string* savedLinkedSpeaker(const SpeakerEditAction& action) {
    const auto* link = std::get_if<SpeakerEditAction::LinkProfile>(&action.value);
    return link ? &link->speakerID : nullptr;
}

const std::string* savedRenamedSpeaker(const SpeakerEditAction& action) {
    const auto* rename = std::get_if<SpeakerEditAction::Rename>(&action.value);
    return rename ? &rename->speakerID : nullptr;
}

}  // namespace

// With `after` given, the lines create, link S2, rename S2, merge pass: the first equals `after`,
// the pair sits at 1 and 2, and the merge is people level. The same lines without `after` fail, as
// the first is no link.
bool ReviewSaveRules::isLinkBatch(const std::vector<SpeakerEdit>& lines, const std::string& speakerID,
                                  const std::optional<SpeakerEditAction>& after) {
    std::size_t first = 0;
    if (after) {
        if (lines.empty() || !(lines.front().action == *after)) return false;
        first = 1;
    }
    // Guards the two indexed reads below; a batch that ends right after the pair is accepted.
    if (lines.size() < first + 2) return false;
    const std::string* linked = savedLinkedSpeaker(lines[first].action);
    const std::string* renamed = savedRenamedSpeaker(lines[first + 1].action);
    if (!linked || *linked != speakerID || !renamed || *renamed != speakerID) return false;
    for (std::size_t at = first + 2; at < lines.size(); ++at) {
        if (!savedIsPeopleLevel(lines[at].action)) return false;
    }
    return true;
}

std::function<bool(const std::vector<SpeakerEdit>&)> ReviewSaveRules::linkClaim(std::string speakerID,
                                                                             std::optional<SpeakerEditAction> after) {
    // Both values are captured by value, so the claim can be kept and called after the arguments
    // are gone.
    return [speakerID = std::move(speakerID), after = std::move(after)](const std::vector<SpeakerEdit>& lines) {
        return isLinkBatch(lines, speakerID, after);
    };
}

// Link A, rename A, link B, rename B passes; link A, link B, rename A, rename B does not, since
// each pair must be adjacent. The even count keeps the read at at + 1 in range.
bool ReviewSaveRules::isConfirmBatch(const std::vector<SpeakerEdit>& lines) {
    if (lines.empty() || lines.size() % 2 != 0) return false;
    for (std::size_t at = 0; at < lines.size(); at += 2) {
        const std::string* linked = savedLinkedSpeaker(lines[at].action);
        const std::string* renamed = savedRenamedSpeaker(lines[at + 1].action);
        if (!linked || !renamed || *linked != *renamed) return false;
    }
    return true;
}

std::map<std::string, std::string> ReviewSaveRules::savedSplits(const std::vector<SpeakerEditAction>& optimistic,
                                                                const std::vector<std::string>& optimisticIDs,
                                                                const std::vector<SpeakerEdit>& lines) {
    std::map<std::string, std::string> splits;
    // Pairing by index means nothing unless all three lists have the same length, so any
    // difference gives an empty map.
    if (lines.empty() || lines.size() != optimistic.size() || optimisticIDs.size() != optimistic.size()) return splits;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        // With a rename then a split shown under ids o1 and o2, and saved as s1 and s2, the result
        // is o2 -> s2. Only the kinds are compared, not which turn was split.
        if (std::holds_alternative<SpeakerEditAction::SplitTurn>(optimistic[at].value) &&
            std::holds_alternative<SpeakerEditAction::SplitTurn>(lines[at].action.value)) {
            splits[optimisticIDs[at]] = lines[at].id;
        }
    }
    return splits;
}

std::vector<SpeakerEditAction> ReviewSaveRules::autoMergeActions(
    const std::vector<MeetingVoiceSuggestion>& suggestions, const std::vector<ProjectedTurn>& turns,
    const std::optional<std::string>& beingNamed) {
    std::vector<SpeakerEditAction> actions;
    for (const MeetingVoiceSuggestion& suggestion : suggestions) {
        // An absent `beingNamed` equals no speaker id, so nobody is skipped on its account.
        if (!suggestion.mergeable || suggestion.speakerID == beingNamed) continue;
        std::vector<std::string> enrolled;
        // Turns are looked up as they stood before any of these merges, so each suggestion lists
        // only turns its own speaker held in `turns`, even when an earlier action merges others
        // into that speaker.
        for (const ProjectedTurn& turn : turns) {
            if (turn.speakerID == suggestion.speakerID && !turn.excludedFromEnrollment) enrolled.push_back(turn.id);
        }
        if (!enrolled.empty()) {
            actions.push_back(SpeakerEditAction{SpeakerEditAction::ExcludeFromEnrollment{std::move(enrolled)}});
        }
        actions.push_back(
            SpeakerEditAction{SpeakerEditAction::Merge{suggestion.speakerID, suggestion.anchorSpeakerID}});
    }
    return actions;
}

// If p has batch b1 under epoch 4, adding b2 under epoch 4 leaves b1 and b2, while adding it under
// epoch 5 leaves b2 alone. Requests of people not named in `people` pass through unchanged.
std::map<std::string, ReviewEnrollRequest> ReviewSaveRules::owed(std::map<std::string, ReviewEnrollRequest> requests,
                                                                const std::set<std::string>& people, bool learn,
                                                                std::int64_t epoch,
                                                                const std::optional<std::string>& batch) {
    for (const std::string& person : people) {
        if (!learn) {
            requests.erase(person);
            continue;
        }
        ReviewEnrollRequest request{epoch, {}};
        const auto existing = requests.find(person);
        // Batches recorded under another epoch are left behind here, because the fresh request
        // starts with none.
        if (existing != requests.end() && existing->second.epoch == epoch) {
            request.batches = existing->second.batches;
        }
        request.batches.insert(batch.value_or(""));
        requests[person] = std::move(request);
    }
    return requests;
}

}  // namespace auren
