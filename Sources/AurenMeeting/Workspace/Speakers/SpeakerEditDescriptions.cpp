/*
 * Builds the sentence for a speaker edit by visiting its action, one lambda for each kind. The
 * lambdas share the helpers that name speakers, people and turn lists, so the wording stays alike
 * across kinds. A split needs the most work, since its second part and word number are found
 * differently when saving and when undoing. Nothing here throws for a missing speaker, person or
 * turn: the text falls back to an id or drops a clause.
 */
#include "AurenMeeting/Workspace/Speakers/SpeakerEditDescriptions.hpp"

#include <set>

#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren::SpeakerEditCommand {

namespace {

const ProjectedTurn* editDescriptionTurn(const std::vector<ProjectedTurn>& turns, const std::string& id) {
    for (const ProjectedTurn& turn : turns) {
        if (turn.id == id) return &turn;
    }
    return nullptr;
}

// The words of a turn: the sum of its spans' lengths, empty spans counting 0.
std::int64_t editDescriptionWordCount(const ProjectedTurn& turn) {
    std::int64_t count = 0;
    for (const WordSpan& span : turn.spans) {
        if (span.end > span.first) count += span.end - span.first;
    }
    return count;
}

// Finds the second part and the word number separately, and leaves out the clause of whichever is
// not found.
std::string describeSplit(const SpeakerEditAction::SplitTurn& split, const SpeakerProjection& before,
                          const SpeakerProjection* after, const std::optional<std::string>& editID) {
    const ProjectedTurn* second = nullptr;
    if (editID) {
        // The second part's id is the turn id, a slash and the edit id, so splitting T4 by edit e7
        // gives T4/e7. While undoing, that turn is still in the earlier view.
        second = editDescriptionTurn(before.turns, split.turnID + "/" + *editID);
    } else if (after) {
        // When saving, the edit id is not given, so the new part is recognised as the first turn
        // under this prefix that was not there before. If T4/e1 already existed and T4/e7 appears,
        // the set keeps T4/e1 from being taken.
        std::set<std::string> existing;
        for (const ProjectedTurn& turn : before.turns) existing.insert(turn.id);
        const std::string prefix = split.turnID + "/";
        for (const ProjectedTurn& turn : after->turns) {
            if (turn.id.starts_with(prefix) && existing.count(turn.id) == 0) {
                second = &turn;
                break;
            }
        }
    }
    const ProjectedTurn* splitting = editDescriptionTurn(before.turns, split.turnID);
    std::optional<std::int64_t> number = wordNumber(split.at, splitting);
    // While undoing, the turn in the earlier view is already cut down to its first part, so the
    // split word is not in it. That word came right after the part: with 4 words left, it was word
    // 5.
    if (!number && editID && splitting) number = editDescriptionWordCount(*splitting) + 1;
    std::string sentence = "Split " + split.turnID;
    if (number) sentence += " before its word " + std::to_string(*number);
    if (second) sentence += "; the second part is " + second->id + " from " + TimeFormat::clock(second->start);
    return sentence + ".";
}

}  // namespace

std::string speaker(const std::string& id, const SpeakerProjection& before, const SpeakerProjection* after) {
    const auto find = [&id](const SpeakerProjection& projection) -> const ProjectedSpeaker* {
        for (const ProjectedSpeaker& s : projection.speakers) {
            if (s.id == id) return &s;
        }
        return nullptr;
    };
    const ProjectedSpeaker* found = find(before);
    // Reached for a speaker that the change itself created; for others the earlier label wins,
    // even if the change altered it.
    if (!found && after) found = find(*after);
    if (!found) return id;
    return id + " (" + shownInput(found->label) + ")";
}

std::string person(const std::string& id, const std::map<std::string, std::string>& people) {
    const auto found = people.find(id);
    // The prefix marks the fallback as an id, so it is not read as a name.
    return found != people.end() ? shownInput(found->second) : "person " + id;
}

std::string turnList(const std::vector<std::string>& ids) {
    switch (ids.size()) {
        case 0: return "no turns";
        case 1: return ids[0];
        case 2: return ids[0] + " and " + ids[1];
        default: break;
    }
    if (ids.size() <= 5) {
        // Three to five ids get here, so dropping the last one still leaves at least two to join.
        return joined(std::vector<std::string>(ids.begin(), ids.end() - 1), ", ") + ", and " + ids.back();
    }
    const std::vector<std::string> firstThree(ids.begin(), ids.begin() + 3);
    return std::to_string(ids.size()) + " turns (" + joined(firstThree, ", ") + ", \u2026)";
}

std::optional<std::int64_t> wordNumber(const WordRef& word, const ProjectedTurn* turn) {
    if (!turn) return std::nullopt;
    std::int64_t number = 0;
    for (const WordSpan& span : turn->spans) {
        // Skips the same spans as editDescriptionWordCount, so both count a turn's words alike.
        if (span.end <= span.first) continue;
        if (span.segmentID == word.segmentID && word.word >= span.first && word.word < span.end) {
            // Words in earlier spans, plus the offset in this one, plus 1. With a first span of 3
            // words and a second covering 5 up to but not including 8, word 6 gives 3 + 1 + 1 = 5.
            return number + (word.word - span.first) + 1;
        }
        number += span.end - span.first;
    }
    return std::nullopt;
}

std::string describe(const SpeakerEditAction& action, const SpeakerProjection& before, const SpeakerProjection* after,
                     const std::optional<std::string>& editID, const std::map<std::string, std::string>& people) {
    const auto named = [&](const std::string& id) { return speaker(id, before, after); };
    // There is no catch-all lambda, so an action kind added to the variant needs its own sentence
    // here before this compiles. Each lambda spells out std::string because std::visit needs one
    // common return type.
    return std::visit(
        Overloaded{
            [&](const SpeakerEditAction::Rename& a) -> std::string {
                // An absent name and one of nothing but whitespace both count as clearing it.
                const std::string name = a.name ? Unicode::trimmedWhitespace(*a.name) : std::string();
                if (name.empty()) return "Cleared the name of " + a.speakerID + ".";
                return "Renamed " + a.speakerID + " to " + shownInput(name) + ".";
            },
            [&](const SpeakerEditAction::LinkProfile& a) -> std::string {
                return "Linked " + named(a.speakerID) + " to " + person(a.profileID, people) + ".";
            },
            [&](const SpeakerEditAction::RejectProfile& a) -> std::string {
                return "Marked " + named(a.speakerID) + " as not " + person(a.profileID, people) + ".";
            },
            [&](const SpeakerEditAction::Merge& a) -> std::string {
                return "Merged " + named(a.from) + " into " + named(a.into) + ".";
            },
            [&](const SpeakerEditAction::ReassignTurns& a) -> std::string {
                return "Assigned " + turnList(a.turnIDs) + " to " + (a.to ? named(*a.to) : "Unknown speaker") + ".";
            },
            [&](const SpeakerEditAction::SplitTurn& a) -> std::string {
                return describeSplit(a, before, after, editID);
            },
            [&](const SpeakerEditAction::NewSpeaker& a) -> std::string {
                // When saving, the new speaker is missing from the earlier view, so its label
                // comes from the later projection.
                return "Assigned " + turnList(a.turnIDs) + " to a new speaker, " + named(a.speakerID) + ".";
            },
            [&](const SpeakerEditAction::ExcludeFromEnrollment& a) -> std::string {
                return "Excluded " + turnList(a.turnIDs) + " from voice learning.";
            },
            [&](const SpeakerEditAction::Revert& a) -> std::string { return "Reverted edit " + a.editID + "."; },
        },
        action.value);
}

}  // namespace auren::SpeakerEditCommand
