/*
 * Builds the entries of a speaker menu, each pairing a title with the choice it carries, and the
 * help sentence for a suggested turn. The main list comes from one pass over the speakers, which
 * also gathers the person ids already linked, and a second over the people, which leaves those
 * out. The suggestion entry and its help take the part's wording from the same helper, so both
 * name the same start time. Nothing is kept between calls.
 */
#include "AurenMeeting/Workspace/Review/Choices/AssignMenu.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren::AssignMenu {

namespace {

// "the part from <hh:mm:ss>" when the hinted turn is one of several in the
// paragraph; none when it is the paragraph's only turn or not in it.
std::optional<std::string> assignMenuHintedPart(const MeetingTurnHint& hint, const ReviewParagraph& paragraph) {
    if (paragraph.turns.size() < 2) return std::nullopt;
    for (const ProjectedTurn& turn : paragraph.turns) {
        if (turn.id == hint.turnID) return "the part from " + TimeFormat::clock(turn.start);
    }
    return std::nullopt;
}

}  // namespace

std::vector<AssignMenuItem> items(const std::vector<ProjectedSpeaker>& speakers,
                                  const std::vector<SpeakerProfile>& people, const std::string& unknownTitle) {
    std::vector<AssignMenuItem> items;
    std::set<std::string> linked;
    for (const ProjectedSpeaker& speaker : speakers) {
        // Ordinal 3 with label "Ana" gives "3 · Ana"; ordinal 12, or one below 1, gives just
        // "Ana".
        std::string title = speaker.ordinal >= 1 && speaker.ordinal <= 9
                                ? std::to_string(speaker.ordinal) + " \u00B7 " + speaker.label
                                : speaker.label;
        items.push_back(AssignMenuItem::choosing(std::move(title), ReviewAssignTarget::speaker(speaker.id)));
        // A speaker without a linked person adds nothing here, so that person can still appear
        // under "People".
        if (speaker.profileID) linked.insert(*speaker.profileID);
    }
    // Points into `people`, which outlives this local list, so no profile is copied.
    std::vector<const SpeakerProfile*> offered;
    for (const SpeakerProfile& person : people) {
        if (!linked.contains(person.id)) offered.push_back(&person);
    }
    // With everyone linked already, or no people given, the separator and heading are left out
    // too, so no empty section shows.
    if (!offered.empty()) {
        items.push_back(AssignMenuItem::separator());
        items.push_back(AssignMenuItem::section("People"));
        for (const SpeakerProfile* person : offered) {
            items.push_back(AssignMenuItem::choosing(person->displayName + (person->isSelf ? " (you)" : ""),
                                                     ReviewAssignTarget::person(person->id)));
        }
    }
    items.push_back(AssignMenuItem::separator());
    items.push_back(AssignMenuItem::choosing(unknownTitle, ReviewAssignTarget::unknown()));
    items.push_back(AssignMenuItem::choosing("New Speaker\u2026", AssignChoice::NewSpeaker{}));
    return items;
}

std::vector<AssignMenuItem> suggestion(const MeetingTurnHint& hint, const ReviewParagraph& paragraph) {
    const std::optional<std::string> part = assignMenuHintedPart(hint, paragraph);
    AssignMenuItem item{
        .title = hint.name + (part ? " (suggested for " + *part + ")" : " (suggested)"),
        .hint = std::make_shared<const HintChoice>(hint.turnID),
        .toolTip = suggestionHelp(hint, paragraph),
    };
    return {std::move(item), AssignMenuItem::separator()};
}

std::string suggestionHelp(const MeetingTurnHint& hint, const ReviewParagraph& paragraph) {
    const std::optional<std::string> part = assignMenuHintedPart(hint, paragraph);
    std::string subject = "This turn";
    if (part) {
        subject = *part;
        // The part begins with "the part from", so replacing its first letter capitalises it for
        // the start of the sentence.
        subject[0] = 'T';
    }
    return subject + " sounds like " + hint.name + ", whom you named in this meeting. Choose " + hint.name +
           " (suggested) in the speaker menu to give it to " + hint.name + ".";
}

}  // namespace auren::AssignMenu
