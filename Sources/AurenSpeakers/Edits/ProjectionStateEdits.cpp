// The edit actions of the replay's state (ProjectionState's members that
// change it).
#include <algorithm>
#include <limits>

#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpeakers/Edits/StaleReason.hpp"
#include "AurenSpeakers/Projection/ProjectionState.hpp"
#include "AurenSpeakers/Projection/SpanWords.hpp"

namespace auren {

namespace {

// An ASCII character other than white space or a control character.
bool editsPrintableASCII(char c) { return c > 0x20 && c < 0x7F; }

// A missing, empty or all-white-space name comes back as nullopt, so renaming a speaker to blanks
// clears its explicit name instead of storing an empty one. " Ann " becomes "Ann".
std::optional<std::string> editsTrimmedName(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    // Such a character at either end is no white space to trim: the name is kept whole.
    if (!name->empty() && editsPrintableASCII(name->front()) && editsPrintableASCII(name->back())) return *name;
    std::string trimmed = Unicode::trimmedWhitespace(*name);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// Stops at the first id the turn index doesn't hold. An empty list has nothing missing and passes.
std::optional<std::string> editsMissingTurn(const ProjectionState& state, const std::vector<std::string>& turnIDs) {
    for (const std::string& id : turnIDs)
        if (!state.turnIndex.contains(id)) return StaleReason::turnNotFound;
    return std::nullopt;
}

// The visitor behind ProjectionState::apply, with one overload for each kind of action. Nullopt
// means the action went through and a text is the reason it was refused. Each refusal comes before
// the overload's first change, so a refused action leaves the state as it was. It holds references
// only and must not outlive the call that made it.
struct EditsApplier {
    ProjectionState& state;
    const std::string& editID;
    const Transcript& transcript;

    // The pointer leads into the map's own entry, so changes through it are kept, and it is dead
    // once that entry is erased.
    ProjectionSpeakerState* speaker(const std::string& id) const {
        const auto found = state.speakers.find(id);
        return found == state.speakers.end() ? nullptr : &found->second;
    }
    // No `to` leaves the turns without a speaker. Ids that aren't in the index are passed over, as
    // missingTarget has already refused them on the way through process.
    void giveTurns(const std::vector<std::string>& turnIDs, const std::optional<std::string>& to) const {
        for (const std::string& id : turnIDs)
            if (const auto found = state.turnIndex.find(id); found != state.turnIndex.end())
                state.turns[found->second].speakerID = to;
    }

    std::optional<std::string> operator()(const SpeakerEditAction::Rename& a) const {
        if (ProjectionSpeakerState* s = speaker(a.speakerID)) s->explicitName = editsTrimmedName(a.name);
        return std::nullopt;
    }
    std::optional<std::string> operator()(const SpeakerEditAction::LinkProfile& a) const {
        if (ProjectionSpeakerState* s = speaker(a.speakerID)) {
            s->profileID = a.profileID;
            // Linking withdraws an earlier rejection, so that a profile is not both linked and
            // rejected on one speaker.
            std::erase(s->rejectedProfileIDs, a.profileID);
        }
        return std::nullopt;
    }
    std::optional<std::string> operator()(const SpeakerEditAction::RejectProfile& a) const {
        ProjectionSpeakerState* s = speaker(a.speakerID);
        if (!s) return StaleReason::speakerNotFound;
        if (std::find(s->rejectedProfileIDs.begin(), s->rejectedProfileIDs.end(), a.profileID) ==
            s->rejectedProfileIDs.end())
            s->rejectedProfileIDs.push_back(a.profileID);
        // The reverse of linking: rejecting the linked profile unlinks it, while a link to another
        // profile stays.
        if (s->profileID == a.profileID) s->profileID.reset();
        return std::nullopt;
    }
    std::optional<std::string> operator()(const SpeakerEditAction::Merge& a) const {
        // Without this check the erase at the end would remove the very speaker the turns still
        // name.
        if (a.from == a.into) return StaleReason::mergeIntoItself;
        ProjectionSpeakerState* from = speaker(a.from);
        ProjectionSpeakerState* into = speaker(a.into);
        if (!from || !into) return StaleReason::speakerNotFound;
        for (ProjectionTurnState& turn : state.turns)
            if (turn.speakerID == a.from) turn.speakerID = a.into;
        for (const std::string& cluster : from->clusterIDs)
            if (std::find(into->clusterIDs.begin(), into->clusterIDs.end(), cluster) == into->clusterIDs.end())
                into->clusterIDs.push_back(cluster);
        // Erased last, because `from` points into this entry. Only turns and clusters move over:
        // the name, profile and rejections of the merged speaker go with it.
        state.speakers.erase(a.from);
        return std::nullopt;
    }
    std::optional<std::string> operator()(const SpeakerEditAction::ReassignTurns& a) const {
        giveTurns(a.turnIDs, a.to);
        return std::nullopt;
    }
    std::optional<std::string> operator()(const SpeakerEditAction::SplitTurn& a) const {
        return state.split(a.turnID, a.at, editID, transcript);
    }
    std::optional<std::string> operator()(const SpeakerEditAction::NewSpeaker& a) const {
        // "user:" alone is five characters, so the size check asks for at least one more: "user:a"
        // is the shortest id accepted.
        if (!a.speakerID.starts_with("user:") || a.speakerID.size() < 6) return StaleReason::newSpeakerPrefix;
        if (state.speakers.contains(a.speakerID)) return StaleReason::speakerExists;
        // The ordinal stays at the top of its range rather than overflow, which is undefined for
        // signed integers.
        if (state.maxOrdinal < std::numeric_limits<std::int64_t>::max()) ++state.maxOrdinal;
        ProjectionSpeakerState made;
        made.id = a.speakerID;
        made.ordinal = state.maxOrdinal;
        made.isUserCreated = true;
        made.explicitName = editsTrimmedName(a.name);
        state.speakers[a.speakerID] = std::move(made);
        giveTurns(a.turnIDs, a.speakerID);
        return std::nullopt;
    }
    std::optional<std::string> operator()(const SpeakerEditAction::ExcludeFromEnrollment& a) const {
        for (const std::string& id : a.turnIDs)
            if (const auto found = state.turnIndex.find(id); found != state.turnIndex.end())
                state.turns[found->second].excluded = true;
        return std::nullopt;
    }
    // Does nothing, but std::visit needs an overload for every alternative. Reverts are settled
    // before the replay, and process refuses one that reaches it.
    std::optional<std::string> operator()(const SpeakerEditAction::Revert&) const { return std::nullopt; }
};

}  // namespace

// Looks up what the action refers to without changing anything, and reports the first speaker or
// turn that is missing. Conditions on the action itself, such as merging a speaker into itself,
// are left to apply.
std::optional<std::string> ProjectionState::missingTarget(const SpeakerEditAction& action) const {
    const auto speakerMissing = [this](const std::string& id) -> std::optional<std::string> {
        if (!speakers.contains(id)) return StaleReason::speakerNotFound;
        return std::nullopt;
    };
    return std::visit(
        [&](const auto& a) -> std::optional<std::string> {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, SpeakerEditAction::Rename> || std::is_same_v<T, SpeakerEditAction::LinkProfile> ||
                          std::is_same_v<T, SpeakerEditAction::RejectProfile>) {
                return speakerMissing(a.speakerID);
            } else if constexpr (std::is_same_v<T, SpeakerEditAction::Merge>) {
                if (auto reason = speakerMissing(a.from)) return reason;
                return speakerMissing(a.into);
            } else if constexpr (std::is_same_v<T, SpeakerEditAction::ReassignTurns>) {
                // No `to` takes the turns away from any speaker, so there is no speaker to look
                // up.
                if (a.to)
                    if (auto reason = speakerMissing(*a.to)) return reason;
                return editsMissingTurn(*this, a.turnIDs);
            } else if constexpr (std::is_same_v<T, SpeakerEditAction::SplitTurn>) {
                return editsMissingTurn(*this, {a.turnID});
            } else if constexpr (std::is_same_v<T, SpeakerEditAction::NewSpeaker> ||
                                 std::is_same_v<T, SpeakerEditAction::ExcludeFromEnrollment>) {
                // For a new speaker only the turns must exist. Whether its id is well formed and
                // still free is checked when it is applied.
                return editsMissingTurn(*this, a.turnIDs);
            } else {
                return std::nullopt;
            }
        },
        action.value);
}

std::optional<std::string> ProjectionState::apply(const SpeakerEditAction& action, const std::string& editID,
                                                  const Transcript& transcript) {
    return std::visit(EditsApplier{*this, editID, transcript}, action.value);
}

// Cuts a turn in two before the word `at`. With one span of words 0 to 10 (end excluded), `at` 4
// and edit "e", turn "T1" keeps 0 to 4 and the new turn "T1/e" gets 4 to 10.
std::optional<std::string> ProjectionState::split(const std::string& turnID, const WordRef& at,
                                                  const std::string& editID, const Transcript& transcript) {
    const auto found = turnIndex.find(turnID);
    if (found == turnIndex.end()) return StaleReason::turnNotFound;
    const std::size_t position = found->second;
    // A reference into the turn itself: clearing the spans empties it and growing `turns` may
    // leave it dangling, so head and tail are built from it before either happens.
    const std::vector<WordSpan>& spans = turns[position].spans;
    std::size_t k = 0;
    while (k < spans.size() &&
           !(spans[k].segmentID == at.segmentID && spans[k].first <= at.word && at.word < spans[k].end))
        ++k;
    if (k == spans.size()) return StaleReason::wordNotInTurn;
    // Only the turn's very first word is refused, as the head would be empty. The first word of a
    // later span is a valid cut, and the head then ends with the whole span before it.
    if (k == 0 && at.word == spans[0].first) return StaleReason::splitAtFirstWord;
    const std::string newID = turnID + "/" + editID;
    if (turnIndex.contains(newID)) return StaleReason::turnExists;
    std::vector<WordSpan> head(spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(k));
    if (spans[k].first < at.word) head.push_back(WordSpan{spans[k].segmentID, spans[k].first, at.word});
    std::vector<WordSpan> tail{WordSpan{spans[k].segmentID, at.word, spans[k].end}};
    tail.insert(tail.end(), spans.begin() + static_cast<std::ptrdiff_t>(k) + 1, spans.end());
    // Both halves are measured before anything changes, so words missing from the transcript leave
    // the turn uncut.
    const auto headWords = SpanWords::make(head, transcript);
    const auto tailWords = SpanWords::make(tail, transcript);
    if (!headWords || !tailWords) return StaleReason::wordsNotInTranscript;

    // The new turn is the cut one with the words after `at`: its old words
    // are let go first, so that they are not copied only to be replaced.
    turns[position].spans.clear();
    // Copying the turn passes on what isn't set below, such as its speaker and its exclusion from
    // enrollment.
    ProjectionTurnState added = turns[position];
    added.id = newID;
    added.spans = std::move(tail);
    added.start = tailWords->start;
    added.end = tailWords->end;
    added.timing = tailWords->timing;
    added.modified = true;
    ProjectionTurnState& kept = turns[position];
    kept.spans = std::move(head);
    kept.start = headWords->start;
    kept.end = headWords->end;
    kept.timing = headWords->timing;
    kept.modified = true;
    // The size before the push is the position the new turn will have. It goes to the end of
    // `turns`, so positions already in the index stay right. `kept` must not be used after the
    // push, which may move the turns.
    turnIndex[newID] = turns.size();
    turns.push_back(std::move(added));
    return std::nullopt;
}

// Judges and applies one entry on the state as the entries before it left it. Targets are looked
// up first, then the fingerprint is compared, and only then is the state changed.
ProjectionOutcome ProjectionState::process(const ProjectionJournalEntry& entry, const Transcript& transcript) {
    if (std::holds_alternative<SpeakerEditAction::Revert>(entry.action.value))
        return ProjectionOutcome::stale(StaleReason::editNotFound);
    if (auto reason = missingTarget(entry.action)) return ProjectionOutcome::stale(*reason);
    if (entry.expected) {
        // Taken before the action is applied, since it must describe what the user saw. Both sides
        // are normalized to NFC, so an accent stored composed or decomposed counts as equal.
        // Entries without an expected fingerprint skip this check.
        const auto now = fingerprint(entry.action);
        if (!now || Unicode::nfc(*now) != Unicode::nfc(*entry.expected))
            return ProjectionOutcome::stale(StaleReason::changedSinceEdit);
    }
    if (auto reason = apply(entry.action, entry.id, transcript)) return ProjectionOutcome::stale(*reason);
    return ProjectionOutcome::applied();
}

}  // namespace auren
