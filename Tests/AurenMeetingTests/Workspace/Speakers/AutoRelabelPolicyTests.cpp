/*
 * Checks which meeting AutoRelabelPolicy::candidates picks for automatic speaker labelling. The
 * tests start from a row that qualifies, change one thing about it or about the other arguments,
 * and compare the ids that come back. Time is passed in as a fixed value, so the age limit can be
 * tested to the nanosecond without a clock. The last test covers the choice between several rows,
 * where one id at most is expected.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Speakers/AutoRelabelPolicy.hpp"

namespace auren {
namespace AutoRelabelPolicyTests {

// Fixed, so that each age below is exact and the results do not depend on when the tests run.
const Date now = dateFromUnixSeconds(1'800'000'000);
// This note and the next differ in wording but share "speaker models are not installed". A row
// with either must be left alone, even when the call says that models are present.
const std::string missingModels =
    "No speaker labels: speaker models are not installed. Run murmel setup --speakers to install them.";
const std::string keptEarlier =
    "Kept the earlier speaker labels: speaker models are not installed. Install them from Settings, or run murmel "
    "setup --speakers.";

// A recorded, complete meeting created an hour before `now` that was never
// labelled: the one the policy picks.
SessionSummary unlabelled(std::string id, Date createdAt = now - std::chrono::hours(1)) {
    SessionSummary row;
    row.id = std::move(id);
    row.createdAt = createdAt;
    row.origin = MeetingOrigin::recorded;
    row.state = SessionState::complete;
    row.transcriptID = "R1";
    row.speakerState = SpeakerLabelState::none;
    // No recorder holds the meeting. Together with the fields above this makes the row qualify, so
    // a case that changes one field shows the effect of that field alone.
    row.liveness = RecorderLiveness::exited;
    return row;
}

// Keeps the order of the rows, so comparisons check order as well as content.
std::vector<std::string> ids(const std::vector<SessionSummary>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id);
    return out;
}

TEST(AutoRelabelPolicy, PicksOnlyARecentFinishedMeetingWithoutLabels) {
    struct Case {
        std::string name;
        std::function<void(SessionSummary&)> change;
        bool picked;
    };
    // These helpers build the change for a case. They capture by value because the returned lambda
    // outlives the helper's parameter.
    const auto at = [](SessionState s) { return [s](SessionSummary& r) { r.state = s; }; };
    const auto labels = [](SpeakerLabelState s) { return [s](SessionSummary& r) { r.speakerState = s; }; };
    // Sets the state along with the text, since the note is tested on rows that are notLabelled.
    // std::nullopt stands for such a row without a note.
    const auto note = [](std::optional<std::string> text) {
        return [text](SessionSummary& r) {
            r.speakerState = SpeakerLabelState::notLabelled;
            r.labelMessage = text;
        };
    };
    const auto held = [](RecorderLiveness l) { return [l](SessionSummary& r) { r.liveness = l; }; };
    // The age limit is inclusive: 604,800 seconds are 7 × 86,400, so a meeting created at
    // 1,799,395,200 is still picked and one a nanosecond older is not. A date after now passes
    // too. Of the recorder states, exited and dead leave a meeting free, while capturing,
    // processing and maintenance hold it back. A note blocks a row when it contains the phrase
    // about models, even in the middle of other text; other notes do not.
    const std::vector<Case> cases{
        {"unlabelled", [](SessionSummary&) {}, true},
        {"exactly seven days old", [](SessionSummary& r) { r.createdAt = now - std::chrono::seconds(604'800); }, true},
        {"a moment older",
         [](SessionSummary& r) { r.createdAt = now - std::chrono::seconds(604'800) - std::chrono::nanoseconds(1); },
         false},
        {"dated after now", [](SessionSummary& r) { r.createdAt = now + std::chrono::hours(1); }, true},
        {"imported", [](SessionSummary& r) { r.origin = MeetingOrigin::imported; }, false},
        {"interrupted labelling", labels(SpeakerLabelState::interrupted), true},
        {"running", labels(SpeakerLabelState::running), false},
        {"labelled", labels(SpeakerLabelState::labelled), false},
        {"failed", labels(SpeakerLabelState::failed), false},
        {"unreadable", labels(SpeakerLabelState::unreadable), false},
        {"not labelled, no note", note(std::nullopt), true},
        {"not labelled, another reason", note("No speaker labels: the meeting is too short."), true},
        {"not labelled, models missing", note(missingModels), false},
        {"not labelled, kept earlier labels", note(keptEarlier), false},
        {"not labelled, a note naming missing models", note("Later: speaker models are not installed (retry)."), false},
        {"edited", [](SessionSummary& r) { r.hasSpeakerEdits = true; }, false},
        {"dead recorder", held(RecorderLiveness::dead), true},
        {"capturing", held(RecorderLiveness::capturing), false},
        {"processing", held(RecorderLiveness::processing), false},
        {"maintenance", held(RecorderLiveness::maintenance), false},
        {"transcription incomplete", at(SessionState::transcriptionIncomplete), true},
        {"recovered", at(SessionState::recovered), true},
        {"incomplete", at(SessionState::incomplete), false},
        {"audio only", at(SessionState::audioOnly), false},
        {"damaged", at(SessionState::damaged), false},
        {"no transcript", [](SessionSummary& r) { r.transcriptID.reset(); }, false},
        {"audio deleted", [](SessionSummary& r) { r.audioDeleted = true; }, false},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so one case's change cannot leak into the next.
        SessionSummary row = unlabelled("m1");
        c.change(row);
        // The arguments after the rows are the attempts per meeting id, whether models are
        // installed, whether a meeting is under way, and the time.
        const auto picked = AutoRelabelPolicy::candidates({row}, {}, true, false, now);
        EXPECT_EQ(ids(picked), c.picked ? std::vector<std::string>{"m1"} : std::vector<std::string>{}) << c.name;
    }
}

TEST(AutoRelabelPolicy, CountsAttemptsAndStandsDownWithoutModelsOrDuringAMeeting) {
    const std::vector<SessionSummary> rows{unlabelled("m1")};
    const std::vector<std::string> one{"m1"};
    const std::vector<std::string> none{};
    // One earlier attempt still leaves m1 a second one, and the five of another meeting do not
    // count against it. With two attempts of its own, on the next line, it is out.
    EXPECT_EQ(ids(AutoRelabelPolicy::candidates(rows, {{"m1", 1}, {"other", 5}}, true, false, now)), one);
    EXPECT_EQ(ids(AutoRelabelPolicy::candidates(rows, {{"m1", 2}}, true, false, now)), none);
    // The row and its attempts are fine in these two calls; a single flag is enough to empty the
    // result.
    EXPECT_EQ(ids(AutoRelabelPolicy::candidates(rows, {}, false, false, now)), none);
    EXPECT_EQ(ids(AutoRelabelPolicy::candidates(rows, {}, true, true, now)), none);
}

TEST(AutoRelabelPolicy, PicksTheNewestThenTheSmallerID) {
    const Date earlier = now - std::chrono::hours(5);
    const Date later = now - std::chrono::hours(2);
    struct Case {
        std::string name;
        std::vector<SessionSummary> rows;
        std::vector<std::string> picked;
    };
    // Newest and smallest in id, this row would win on both counts. It is already labelled, so it
    // must be dropped before the rows are ranked; ranking first would leave nothing to pick.
    SessionSummary labelledNewest = unlabelled("a", now);
    labelledNewest.speakerState = SpeakerLabelState::labelled;
    // In the first case m2 is listed before m1, so taking the first of equal rows would give the
    // wrong answer. In the second, z was created two hours ago and a five, so the date outranks
    // the id.
    const std::vector<Case> cases{
        {"same creation", {unlabelled("m2", later), unlabelled("m1", later)}, {"m1"}},
        {"newer wins over a smaller id", {unlabelled("a", earlier), unlabelled("z", later)}, {"z"}},
        {"only qualifying rows compete", {labelledNewest, unlabelled("z", earlier)}, {"z"}},
        {"no rows", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(AutoRelabelPolicy::candidates(c.rows, {}, true, false, now)), c.picked) << c.name;
    }
}

}  // namespace AutoRelabelPolicyTests
}  // namespace auren
