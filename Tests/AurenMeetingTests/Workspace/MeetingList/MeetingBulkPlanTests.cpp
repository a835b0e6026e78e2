/*
 * Checks how a bulk delete plan splits a selection into targets and skipped meetings, and the
 * wording it builds from that split. Test rows start as one finished meeting and are edited into
 * other states; planOf then runs them through the list's own policy, so plan and policy are tested
 * together. Skip, confirmation and progress texts draw on the split, while the report counts the
 * result of a run handed to it. Many texts are compared with full literals, so new wording has to
 * be changed here as well.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/MeetingList/MeetingActionPolicy.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkPlan.hpp"

namespace auren {
namespace MeetingBulkPlanTests {

using Action = MeetingBulkPlan::Action;
using Reason = MeetingBulkPlan::SkipReason;

// A finished meeting with audio that nobody holds.
SessionSummary finished(std::string id, std::string name = "Standup") {
    // The tests count on this row being a target for both actions, and the other rows are copies
    // of it with a few fields edited. If the policy comes to ask more of a meeting, set it here,
    // or edited rows get skipped for a cause their test does not mean.
    SessionSummary row;
    row.id = std::move(id);
    row.name = std::move(name);
    row.state = SessionState::complete;
    row.manifestStatus = "complete";
    row.savedSeconds = 600;
    row.chunkCount = 2;
    row.transcriptID = "T1";
    row.speakerState = SpeakerLabelState::labelled;
    row.runID = "R1";
    row.liveness = RecorderLiveness::exited;
    return row;
}

// The row comes in by value, so the edit touches a copy and a case spells out just the fields in
// which it differs from its base row.
SessionSummary changed(SessionSummary row, const std::function<void(SessionSummary&)>& change) {
    change(row);
    return row;
}

// Stored state and live recorder agree here. The case where they disagree, a complete state with a
// recorder still capturing, is built by hand in the table of reasons.
SessionSummary recording(std::string id) {
    return changed(finished(std::move(id)), [](SessionSummary& r) {
        r.state = SessionState::recording;
        r.liveness = RecorderLiveness::capturing;
    });
}

// The two chunks of the base row stay, so a skip of its audio comes from the damaged record and
// not from missing audio.
SessionSummary damaged(std::string id) {
    return changed(finished(std::move(id)), [](SessionSummary& r) {
        r.state = SessionState::damaged;
        r.manifestStatus.clear();
    });
}

// The plan as the app makes it: allowed when the list enables the action.
MeetingBulkPlan planOf(Action action, const std::vector<SessionSummary>& selected,
                       const std::set<std::string>& inUse = {}) {
    // Both callbacks own what they need: this one copies the set and the next copies this one, so
    // neither refers to the arguments after planOf has returned.
    const auto held = [inUse](const SessionSummary& m) { return inUse.contains(m.id); };
    const auto allowed = [action, held](const SessionSummary& m) {
        // Plan and policy have separate enums with matching value names. Whatever is not
        // deleteMeeting is taken as deleteAudio, so a third action would need a branch of its own.
        const auto listed = action == Action::deleteMeeting ? MeetingActionPolicy::Action::deleteMeeting
                                                            : MeetingActionPolicy::Action::deleteAudio;
        // The policy and the plan get their in-use answer from the same callback, so they cannot
        // disagree about whether a meeting is held.
        return MeetingActionPolicy::enabled(m, held(m), false).contains(listed);
    };
    return MeetingBulkPlan(action, selected, allowed, held);
}

// Keeps the order of the rows, so comparing ids checks the order of the targets as well as which
// ones they are.
std::vector<std::string> idsOf(const std::vector<SessionSummary>& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    return ids;
}

TEST(MeetingBulkPlan, SplitsTheSelectionInOrderAndNamesTheSkipsByReason) {
    // A caller that lets only finished meetings go.
    const auto plan = MeetingBulkPlan(
        Action::deleteMeeting, {recording("R"), damaged("D"), finished("F")},
        [](const SessionSummary& m) { return m.state == SessionState::complete; },
        [](const SessionSummary&) { return false; });
    // The allowed callback alone makes a row a target. R and D fail it and land in skipped in the
    // order they were selected; F passes.
    EXPECT_EQ(idsOf(plan.targets), (std::vector<std::string>{"F"}));
    // Stops the test on a wrong count, because the lines below index into skipped without a bounds
    // check.
    ASSERT_EQ(plan.skipped.size(), 2u);
    EXPECT_EQ(plan.skipped[0].meeting.id, "R");
    EXPECT_EQ(plan.skipped[0].reason, Reason::recording);
    EXPECT_EQ(plan.skipped[1].reason, Reason::damaged);
    EXPECT_EQ(plan.skipText(),
              "2 of the selected meetings are skipped: 1 being recorded, 1 with a damaged record.");

    // Phrases follow the order of the reasons, not of the selection.
    const auto mixed = planOf(Action::deleteAudio, {damaged("D1"), finished("F"), recording("R"), damaged("D2")},
                              {"F"});
    // F is finished but held, so all four rows are skipped and the counts add up: 1 + 1 + 2 = 4.
    // D1 was selected first, yet its phrase comes last, and D2 is counted in the same phrase.
    EXPECT_EQ(mixed.skipText(), "4 of the selected meetings are skipped: 1 being recorded, 1 that Murmel is working "
                                "on, 2 with a damaged record.");
    EXPECT_EQ(planOf(Action::deleteAudio, {damaged("D")}).skipText(),
              "1 of the selected meetings is skipped: 1 with a damaged record.");
    // With nothing skipped there is no text at all rather than an empty string, so a caller can
    // tell whether to add the paragraph.
    EXPECT_EQ(planOf(Action::deleteMeeting, {finished("F")}).skipText(), std::nullopt);

    // The list lets a damaged meeting go to the Trash, but has no audio of
    // it to delete.
    EXPECT_EQ(idsOf(planOf(Action::deleteMeeting, {damaged("D")}).targets), (std::vector<std::string>{"D"}));
    EXPECT_EQ(planOf(Action::deleteAudio, {recording("R"), damaged("D"), finished("F")}).skipText(),
              "2 of the selected meetings are skipped: 1 being recorded, 1 with a damaged record.");
}

TEST(MeetingBulkPlan, SkipReasonIsTheFirstRuleThatMatches) {
    struct Case {
        const char* name;
        SessionSummary meeting;
        Action action;
        bool inUse;
        Reason expected;
    };
    // The two chunks are still counted in this row, so the flag alone has to be enough for
    // noAudio. It serves two cases of the table and the plans after it.
    auto audioGone = changed(finished("F"), [](SessionSummary& r) { r.audioDeleted = true; });
    // Several rows match two rules, and the expected value is the earlier one: saving wins over in
    // use, in use over labelling, a hold elsewhere over a damaged record, and a damaged record
    // over missing audio. The last case falls through to cannotDelete, because missing audio is no
    // reason against deleting a whole meeting.
    const std::vector<Case> cases{
        {"recording and in use", recording("R"), Action::deleteMeeting, true, Reason::recording},
        {"capturing after a crash of the state",
         changed(finished("F"), [](SessionSummary& r) { r.liveness = RecorderLiveness::capturing; }),
         Action::deleteMeeting, false, Reason::recording},
        {"processing and in use",
         changed(finished("F"), [](SessionSummary& r) { r.state = SessionState::processing; }), Action::deleteAudio,
         true, Reason::saving},
        {"recorder still processing",
         changed(finished("F"), [](SessionSummary& r) { r.liveness = RecorderLiveness::processing; }),
         Action::deleteMeeting, false, Reason::saving},
        {"in use and labelling",
         changed(finished("F"), [](SessionSummary& r) { r.speakerState = SpeakerLabelState::running; }),
         Action::deleteMeeting, true, Reason::inUse},
        {"labelling", changed(finished("F"), [](SessionSummary& r) { r.speakerState = SpeakerLabelState::running; }),
         Action::deleteMeeting, false, Reason::heldElsewhere},
        {"maintenance, damaged",
         changed(damaged("D"), [](SessionSummary& r) { r.liveness = RecorderLiveness::maintenance; }),
         Action::deleteMeeting, false, Reason::heldElsewhere},
        {"damaged without audio", changed(damaged("D"), [](SessionSummary& r) { r.chunkCount = 0; }),
         Action::deleteAudio, false, Reason::damaged},
        {"audio deleted", audioGone, Action::deleteAudio, false, Reason::noAudio},
        {"no chunk", changed(finished("F"), [](SessionSummary& r) { r.chunkCount = 0; }), Action::deleteAudio, false,
         Reason::noAudio},
        {"audio deleted, whole meeting", audioGone, Action::deleteMeeting, false, Reason::cannotDelete},
    };
    for (const auto& c : cases) {
        // The name in the message tells which case failed, and EXPECT lets the remaining cases
        // run.
        EXPECT_EQ(MeetingBulkPlan::reason(c.meeting, c.action, c.inUse), c.expected) << c.name;
    }

    // The audio already gone: nothing to delete for the audio, yet the
    // meeting itself can go.
    EXPECT_EQ(planOf(Action::deleteAudio, {audioGone}).skipped.at(0).reason, Reason::noAudio);
    // For this same row and action the table expects cannotDelete, and still it is a target here:
    // a reason counts just for rows the allowed callback has turned down.
    EXPECT_EQ(idsOf(planOf(Action::deleteMeeting, {audioGone}).targets), (std::vector<std::string>{"F"}));
}

TEST(MeetingBulkPlan, EveryReasonHasItsPhrase) {
    std::vector<std::string> phrases;
    for (const auto reason : MeetingBulkPlan::allSkipReasons) {
        // The number in front pins the value of each reason, and with it the order of the phrases
        // in a skip text. A reason added to allSkipReasons fails this test until its phrase is
        // listed below.
        phrases.push_back(std::to_string(static_cast<int>(reason)) + " " + MeetingBulkPlan::phrase(reason, 12));
    }
    EXPECT_EQ(phrases, (std::vector<std::string>{"0 12 being recorded", "1 12 being saved",
                                                 "2 12 that Murmel is working on",
                                                 "3 12 in use by another Murmel command", "4 12 with a damaged record",
                                                 "5 12 with no audio to delete", "6 12 that cannot be deleted now"}));
}

TEST(MeetingBulkPlan, ConfirmationTextsForOneAndForSeveralMeetings) {
    const std::string longTitle = "Quarterly planning with the whole product team and\nall of the partners";
    // The line break becomes a space, and the title is cut to 60 characters: the first 59, ending
    // in the "t" of "the", and the ellipsis.
    const std::string quotedLong = "\u201CQuarterly planning with the whole product team and all of t\u2026\u201D";
    const auto oneMeeting = planOf(Action::deleteMeeting, {finished("F", longTitle)});
    const auto threeMeetings = planOf(Action::deleteMeeting, {finished("A"), finished("B"), finished("C")});
    const auto oneAudio = planOf(Action::deleteAudio, {finished("F", longTitle)});
    const auto threeAudio = planOf(Action::deleteAudio, {finished("A"), finished("B"), finished("C")});

    EXPECT_EQ(oneMeeting.confirmationTitle(), "Delete " + quotedLong + "?");
    EXPECT_EQ(threeMeetings.confirmationTitle(), "Delete 3 meetings?");
    EXPECT_EQ(oneAudio.confirmationTitle(), "Delete the audio of " + quotedLong + "?");
    EXPECT_EQ(threeAudio.confirmationTitle(), "Delete the audio of 3 meetings?");

    EXPECT_EQ(oneMeeting.confirmationText(),
              "Its folder goes to the Trash with everything in it: audio, transcripts, speaker data and screen "
              "captures. You can restore it from the Trash. Voice samples learned from it stay until you forget "
              "them in People, unless you check the box.");
    EXPECT_EQ(threeMeetings.confirmationText(),
              "Their folders go to the Trash with everything in them: audio, transcripts, speaker data and screen "
              "captures. You can restore them from the Trash. Voice samples learned from them stay until you "
              "forget them in People, unless you check the box.");
    // One text serves one and several meetings, unlike the Trash text, which changes between "Its
    // folder" and "Their folders".
    const std::string audioText =
        "The audio and screen captures are deleted for good. The transcripts, speaker labels and transcript files "
        "stay.";
    EXPECT_EQ(oneAudio.confirmationText(), audioText);
    EXPECT_EQ(threeAudio.confirmationText(), audioText);

    EXPECT_EQ(oneMeeting.confirmationButton(), "Move to Trash");
    EXPECT_EQ(oneAudio.confirmationButton(), "Delete Audio");
    EXPECT_EQ(oneMeeting.forgetSamplesTitle(), "Also forget voice samples learned from this meeting");
    EXPECT_EQ(threeAudio.forgetSamplesTitle(), "Also forget voice samples learned from these meetings");
    // Both plans do have a target, so this title depends on the action alone; whether it applies
    // is for the caller to decide.
    EXPECT_EQ(oneMeeting.nothingTitle(), "None of the selected meetings can be deleted now.");
    EXPECT_EQ(oneAudio.nothingTitle(), "None of the selected meetings has audio that can be deleted now.");
}

TEST(MeetingBulkPlan, SkipTextFollowsTheConfirmationAfterAnEmptyLine) {
    const auto plan = planOf(Action::deleteAudio, {finished("A"), recording("R"), finished("B")});
    // The title counts targets, not the selection: three rows were selected and R is skipped,
    // which leaves 2.
    EXPECT_EQ(plan.confirmationTitle(), "Delete the audio of 2 meetings?");
    EXPECT_EQ(plan.confirmationText(),
              "The audio and screen captures are deleted for good. The transcripts, speaker labels and transcript "
              "files stay.\n\n1 of the selected meetings is skipped: 1 being recorded.");
    // With one target left the title names it, and the text speaks of one.
    const auto one = planOf(Action::deleteMeeting, {recording("R"), finished("A", "Retro")});
    EXPECT_EQ(one.confirmationTitle(), "Delete \u201CRetro\u201D?");
    // The first 16 characters are enough to tell the singular text from the one that starts with
    // "Their folders go".
    EXPECT_EQ(one.confirmationText().substr(0, 16), "Its folder goes ");
    EXPECT_TRUE(one.confirmationText().ends_with("check the box.\n\n1 of the selected meetings is skipped: 1 being "
                                                 "recorded."));
}

TEST(MeetingBulkPlan, ProgressCountsTheMeetingAtHandAndStopsAtTheLast) {
    const auto meetings = planOf(Action::deleteMeeting, {finished("A"), finished("B"), finished("C")});
    const auto audio = planOf(Action::deleteAudio, {finished("A"), finished("B"), finished("C")});
    // The argument is the number of meetings already done, and the text shows the next one, held
    // at the total: 0 gives 1 of 3, 2 gives 3 of 3, and 3 or 7 stay at 3 of 3.
    EXPECT_EQ(meetings.progressText(0), "Moving 1 of 3 meetings to the Trash\u2026");
    EXPECT_EQ(meetings.progressText(2), "Moving 3 of 3 meetings to the Trash\u2026");
    EXPECT_EQ(meetings.progressText(3), "Moving 3 of 3 meetings to the Trash\u2026");
    EXPECT_EQ(meetings.progressText(7), "Moving 3 of 3 meetings to the Trash\u2026");
    // One added to the largest value would overflow, so the limit has to be applied before the
    // addition.
    EXPECT_EQ(meetings.progressText(std::numeric_limits<std::int64_t>::max()),
              "Moving 3 of 3 meetings to the Trash\u2026");
    EXPECT_EQ(audio.progressText(1), "Deleting the audio of 2 of 3 meetings\u2026");
    EXPECT_EQ(audio.progressText(3), "Deleting the audio of 3 of 3 meetings\u2026");
}

TEST(MeetingBulkPlan, ReportNamesEachFailureUnderItsHeading) {
    // The plan holds a single meeting, yet the titles below speak of 3: the report counts the
    // successes and failures of the result, not the plan's targets.
    const auto meetings = planOf(Action::deleteMeeting, {finished("A")});
    const auto audio = planOf(Action::deleteAudio, {finished("A")});
    const MeetingBulkRun::Failure busy{"B", "Board\nreview", "Murmel is working on it (Exporting\u2026)."};
    // 61 characters is one more than a title may have, so the report shows 59 of them and the
    // ellipsis.
    const MeetingBulkRun::Failure failed{"C", std::string(61, 'c'), "The folder could not be moved."};

    EXPECT_EQ(meetings.report({{"A", "D"}, {}, false}), std::nullopt);
    // A cancel is no failure. Without a failed meeting there is nothing to report, whether or not
    // something was deleted.
    EXPECT_EQ(meetings.report({{}, {}, true}), std::nullopt);

    const auto some = meetings.report({{"A"}, {busy, failed}, false});
    ASSERT_TRUE(some);
    // One success and two failures make 1 of 3.
    EXPECT_EQ(some->title, "Murmel deleted 1 of 3 meetings.");
    EXPECT_EQ(some->text, "Not moved to the Trash:\n"
                          "\u201CBoard review\u201D: Murmel is working on it (Exporting\u2026).\n"
                          "\u201C" + std::string(59, 'c') + "\u2026\u201D: The folder could not be moved.");
    const auto none = meetings.report({{}, {busy}, true});
    ASSERT_TRUE(none);
    // With no success the title drops the numbers, and the cancelled flag does not change it.
    EXPECT_EQ(none->title, "Murmel could not delete the meetings.");

    const auto audioSome = audio.report({{"A", "D"}, {failed}, false});
    ASSERT_TRUE(audioSome);
    EXPECT_EQ(audioSome->title, "Murmel deleted the audio of 2 of 3 meetings.");
    EXPECT_EQ(audioSome->text.substr(0, 19), "Audio not deleted:\n");
    EXPECT_EQ(audio.report({{}, {failed}, false})->title, "Murmel could not delete the audio of the meetings.");
}

}  // namespace MeetingBulkPlanTests
}  // namespace auren
