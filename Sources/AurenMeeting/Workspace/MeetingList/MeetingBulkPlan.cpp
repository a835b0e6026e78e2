/*
 * Sorts the selected meetings once into those a bulk delete will act on and those it skips, each
 * with a reason, and then words everything the user reads about it. The confirmation, progress and
 * report texts are all derived from these two lists and the chosen action. The deleting itself
 * happens elsewhere; its result is handed in for the report.
 */
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkPlan.hpp"

#include <algorithm>
#include <map>

#include "AurenCore/Text/Joined.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingActionPolicy.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingTitleQuote.hpp"

namespace auren {

namespace {

bool deletesMeeting(MeetingBulkAction action) { return action == MeetingBulkAction::deleteMeeting; }

}  // namespace

// The first test alone decides whether a meeting is a target. The in-use test is asked only about
// refused meetings and affects nothing but the stated reason. Both lists keep the order of the
// selection.
MeetingBulkPlan::MeetingBulkPlan(Action action, const std::vector<SessionSummary>& selected, const Test& allowed,
                                 const Test& inUse)
    : action(action) {
    for (const auto& meeting : selected) {
        if (allowed(meeting)) {
            targets.push_back(meeting);
        } else {
            skipped.push_back({meeting, reason(meeting, action, inUse(meeting))});
        }
    }
}

// Several reasons can hold at once and the first match is reported, so the order runs from the
// most telling to the most general. A meeting being recorded that is also in use is reported as
// being recorded.
MeetingBulkPlan::SkipReason MeetingBulkPlan::reason(const SessionSummary& meeting, Action action, bool inUse) {
    if (meeting.state == SessionState::recording || meeting.liveness == RecorderLiveness::capturing) {
        return SkipReason::recording;
    }
    if (meeting.state == SessionState::processing || meeting.liveness == RecorderLiveness::processing) {
        return SkipReason::saving;
    }
    if (inUse) return SkipReason::inUse;
    // Recording and saving have been answered above, so what is left of the live test is running
    // speaker labelling or a maintenance process. Asked earlier, it would swallow those more exact
    // reasons.
    if (MeetingActionPolicy::isLive(meeting)) return SkipReason::heldElsewhere;
    if (meeting.state == SessionState::damaged) return SkipReason::damaged;
    // Lack of audio explains a skip only when audio is what would be deleted.
    if (action == Action::deleteAudio && (meeting.audioDeleted || meeting.chunkCount < 1)) return SkipReason::noAudio;
    // The fallback for a meeting the caller's test refused on grounds not recognised here.
    return SkipReason::cannotDelete;
}

std::string MeetingBulkPlan::phrase(SkipReason reason, std::int64_t count) {
    const std::string n = std::to_string(count);
    switch (reason) {
        case SkipReason::recording: return n + " being recorded";
        case SkipReason::saving: return n + " being saved";
        case SkipReason::inUse: return n + " that Murmel is working on";
        case SkipReason::heldElsewhere: return n + " in use by another Murmel command";
        case SkipReason::damaged: return n + " with a damaged record";
        case SkipReason::noAudio: return n + " with no audio to delete";
        // Leaves the switch for the general wording below, which also serves a value outside the
        // enumerators.
        case SkipReason::cannotDelete: break;
    }
    return n + " that cannot be deleted now";
}

std::string MeetingBulkPlan::confirmationTitle() const {
    // The title is quoted only for exactly one target, which also keeps front() off an empty list.
    // Without targets the count wording would say 0 meetings; nothingTitle() has the sentence for
    // that case.
    const bool one = targets.size() == 1;
    const std::string count = std::to_string(targets.size());
    if (deletesMeeting(action)) {
        return one ? "Delete " + MeetingTitleQuote::quoted(targets.front().displayTitle()) + "?"
                   : "Delete " + count + " meetings?";
    }
    return one ? "Delete the audio of " + MeetingTitleQuote::quoted(targets.front().displayTitle()) + "?"
               : "Delete the audio of " + count + " meetings?";
}

std::string MeetingBulkPlan::confirmationText() const {
    std::string text;
    // The two actions differ in what can be undone, and the text says so: audio is gone for good,
    // while a folder can be restored from the Trash.
    if (!deletesMeeting(action)) {
        text = "The audio and screen captures are deleted for good. The transcripts, speaker labels and transcript "
               "files stay.";
    } else if (targets.size() == 1) {
        text = "Its folder goes to the Trash with everything in it: audio, transcripts, speaker data and screen "
               "captures. You can restore it from the Trash. Voice samples learned from it stay until you forget "
               "them in People, unless you check the box.";
    } else {
        text = "Their folders go to the Trash with everything in them: audio, transcripts, speaker data and screen "
               "captures. You can restore them from the Trash. Voice samples learned from them stay until you "
               "forget them in People, unless you check the box.";
    }
    // Skipped meetings get a paragraph of their own, and nothing is added when there are none.
    if (const auto skips = skipText()) text += "\n\n" + *skips;
    return text;
}

std::string MeetingBulkPlan::confirmationButton() const {
    return deletesMeeting(action) ? "Move to Trash" : "Delete Audio";
}

std::string MeetingBulkPlan::forgetSamplesTitle() const {
    return std::string("Also forget voice samples learned from ") +
           (targets.size() == 1 ? "this meeting" : "these meetings");
}

std::string MeetingBulkPlan::nothingTitle() const {
    return deletesMeeting(action) ? "None of the selected meetings can be deleted now."
                                  : "None of the selected meetings has audio that can be deleted now.";
}

// Groups the skips by reason. Two meetings being recorded and one damaged give "3 of the selected
// meetings are skipped: 2 being recorded, 1 with a damaged record.", provided the reason list
// names them in that order.
std::optional<std::string> MeetingBulkPlan::skipText() const {
    if (skipped.empty()) return std::nullopt;
    std::map<SkipReason, std::int64_t> counts;
    for (const auto& skip : skipped) ++counts[skip.reason];
    std::vector<std::string> phrases;
    // Walks the fixed list of reasons rather than the map, so that list sets the order of the
    // phrases; a reason missing from it would be counted in the head but not explained.
    for (const auto reason : allSkipReasons) {
        const auto count = counts.find(reason);
        if (count != counts.end()) phrases.push_back(phrase(reason, count->second));
    }
    const std::string head = skipped.size() == 1
                                 ? std::string("1 of the selected meetings is skipped")
                                 : std::to_string(skipped.size()) + " of the selected meetings are skipped";
    return head + ": " + joined(phrases, ", ") + ".";
}

// A run without failures needs no report. The total is successes plus failures, not the number of
// targets: 3 deleted and 2 failed read "3 of 5 meetings.", and a target in neither list is not
// counted.
std::optional<MeetingBulkReportHold::Report> MeetingBulkPlan::report(const MeetingBulkRun::Result& result) const {
    if (result.failures.empty()) return std::nullopt;
    const std::size_t s = result.succeeded.size();
    const std::string ofAll = std::to_string(s) + " of " + std::to_string(s + result.failures.size()) + " meetings.";
    MeetingBulkReportHold::Report report;
    if (deletesMeeting(action)) {
        report.title = s == 0 ? "Murmel could not delete the meetings." : "Murmel deleted " + ofAll;
        report.text = "Not moved to the Trash:";
    } else {
        report.title = s == 0 ? "Murmel could not delete the audio of the meetings."
                              : "Murmel deleted the audio of " + ofAll;
        report.text = "Audio not deleted:";
    }
    // One line for each failure, in the order of the result, below the heading chosen above.
    for (const auto& failure : result.failures) {
        report.text += "\n" + MeetingTitleQuote::quoted(failure.title) + ": " + failure.message;
    }
    return report;
}

// Takes the number finished and names the meeting being worked on: with 5 targets, 2 done reads "3
// of 5", and 5 done stays at "5 of 5". One is added only when the count is below the total, so the
// sum cannot overflow.
std::string MeetingBulkPlan::progressText(std::int64_t done) const {
    const auto n = static_cast<std::int64_t>(targets.size());
    // Saturating: a count past the end stays at the last meeting.
    const std::int64_t k = done >= n ? n : std::min(n, done + 1);
    const std::string ofAll = std::to_string(k) + " of " + std::to_string(n) + " meetings";
    return deletesMeeting(action) ? "Moving " + ofAll + " to the Trash\u2026"
                                  : "Deleting the audio of " + ofAll + "\u2026";
}

}  // namespace auren
