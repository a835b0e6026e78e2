/*
 * Checks the decisions around deep transcription passes: what to run next, which meetings to
 * queue, when to offer a run-now request, how to judge a pass that has ended and which texts to
 * show. Each decision works from facts handed to it, such as power, running session or exit code,
 * so the tests need no process, no disk and no clock. nextPresent also edits the queue it is
 * given, and its test therefore checks the queue afterwards. Most tests are tables whose rows
 * differ from a qualifying baseline in one fact, or set two facts against each other to fix which
 * wins.
 */
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"

namespace auren {
namespace DeepTranscriptionScheduleTests {

namespace Schedule = DeepTranscriptionSchedule;
using Item = DeepTranscriptionQueue::Item;
using Schedule::Candidate;
using Schedule::Decision;
using Schedule::PassEnd;
using Schedule::Power;
using Schedule::Situation;

// No test here spells out a date as text, so the order of these dates matters and the base does
// not.
Date at(std::int64_t seconds) { return dateFromUnixSeconds(1'700'000'000 + seconds); }
Item automatic(const std::string& id) { return Item{id, "/s/" + id, at(0), false}; }
Item runNow(const std::string& id) { return Item{id, "/s/" + id, at(0), true}; }

// Nothing holds work back: on, installed, mains power.
Situation unhindered() { return Situation{.enabled = true, .modelInstalled = true, .power = Power::ac}; }

TEST(DeepTranscriptionSchedule, NextPicksRunNowFirstAndWaitsForPowerOnlyForAutomaticItems) {
    const DeepTranscriptionQueue autoA({automatic("A")});
    const DeepTranscriptionQueue autoThenNow({automatic("A"), runNow("B")});
    const DeepTranscriptionQueue nowA({runNow("A")});
    // A is a run-now item and has an unsettled reservation too. The reservation holds the item
    // back until it is resolved, whereas one for B in reservedOther leaves A free to run.
    DeepTranscriptionQueue reservedA({runNow("A")});
    reservedA.reserveRunNow("A", "/s/A", at(1));
    DeepTranscriptionQueue reservedOther({automatic("A")});
    reservedOther.reserveRunNow("B", "/s/B", at(1));

    // Applies one change to a fresh unhindered situation, so each row below shows just the facts
    // that differ from it.
    auto with = [](auto change) {
        Situation situation = unhindered();
        change(situation);
        return situation;
    };
    struct Case {
        std::string name;
        DeepTranscriptionQueue queue;
        Situation situation;
        Decision expected;
    };
    // A running job, a busy meeting and an absent model stop everything, run-now items included.
    // The feature switch and battery power hold back automatic items only. Unknown power does not
    // hold work back: just a definite battery reading gives waitForPower. An item that is in use
    // is passed over and does not block the rest, so with B in use the choice falls to A.
    const std::vector<Case> cases{
        {"automatic on battery", autoA, with([](Situation& s) { s.power = Power::battery; }),
         Decision::waitForPower()},
        {"automatic, power unknown", autoA, with([](Situation& s) { s.power = Power::unknown; }), Decision::run("A")},
        {"automatic on mains", autoA, unhindered(), Decision::run("A")},
        {"a job running", autoA, with([](Situation& s) { s.running = "Z"; }), Decision::idle()},
        {"a meeting busy", nowA, with([](Situation& s) { s.meetingBusy = true; }), Decision::idle()},
        {"feature off", autoA, with([](Situation& s) { s.enabled = false; }), Decision::idle()},
        {"run-now before automatic, off and on battery", autoThenNow,
         with([](Situation& s) {
             // Two hindrances at once, either of which would stop A. B runs all the same, although
             // it is queued behind A, since neither applies to a run-now item.
             s.enabled = false;
             s.power = Power::battery;
         }),
         Decision::run("B")},
        {"run-now delayed", nowA, with([](Situation& s) { s.delayed = {"A"}; }), Decision::idle()},
        {"run-now in use", nowA, with([](Situation& s) { s.inUse = {"A"}; }), Decision::idle()},
        {"run-now reserved", reservedA, unhindered(), Decision::idle()},
        {"run-now without a model", nowA, with([](Situation& s) { s.modelInstalled = false; }), Decision::idle()},
        {"another session's reservation", reservedOther, unhindered(), Decision::run("A")},
        {"the first eligible one", autoThenNow, with([](Situation& s) { s.inUse = {"B"}; }), Decision::run("A")},
        {"nothing queued", DeepTranscriptionQueue{}, unhindered(), Decision::idle()},
    };
    for (const auto& c : cases) EXPECT_EQ(Schedule::next(c.queue, c.situation), c.expected) << c.name;
}

TEST(DeepTranscriptionSchedule, NextPresentDropsMeetingsWhoseFoldersAreGone) {
    DeepTranscriptionQueue queue({automatic("A"), automatic("B")});
    queue.reserveRunNow("C", "/s/C", at(0));
    // Records each folder question in order, so the test can tell which paths were looked at and
    // not just what was decided.
    std::vector<std::string> asked;
    const auto withoutA = [&](const std::string& path) {
        asked.push_back(path);
        return path != "/s/A";
    };
    // A is chosen first, its folder is gone, so it is dropped and the choice is made again, which
    // gives B.
    EXPECT_EQ(Schedule::nextPresent(queue, unhindered(), withoutA), Decision::run("B"));
    // The reserved meeting C was not asked about: a path is checked only when its item has been
    // chosen to run.
    EXPECT_EQ(asked, (std::vector<std::string>{"/s/A", "/s/B"}));
    EXPECT_EQ(queue.items, std::vector<Item>{automatic("B")});
    EXPECT_TRUE(queue.isPending("C")) << "another meeting's reservation waits for its check";

    DeepTranscriptionQueue gone({automatic("A"), runNow("B")});
    // With every folder gone the choice repeats until the queue is empty: first B as the run-now
    // item, then A. The outcome is idle, and both items have left the queue.
    EXPECT_EQ(Schedule::nextPresent(gone, unhindered(), [](const std::string&) { return false; }), Decision::idle());
    EXPECT_EQ(gone, DeepTranscriptionQueue{});

    // Nothing is asked when nothing would run.
    DeepTranscriptionQueue waiting({automatic("A")});
    Situation battery = unhindered();
    battery.power = Power::battery;
    // Fails the test if it is called at all. It also answers false, so a stray question would cost
    // the item its place, which the size check below would show.
    const auto unasked = [](const std::string& path) {
        ADD_FAILURE() << "asked for " << path;
        return false;
    };
    EXPECT_EQ(Schedule::nextPresent(waiting, battery, unasked), Decision::waitForPower());
    EXPECT_EQ(waiting.items.size(), 1u);

    // A pass is forced for an item that was asked for, and not for one that was queued
    // automatically.
    EXPECT_TRUE(Schedule::forces(runNow("A")));
    EXPECT_FALSE(Schedule::forces(automatic("A")));
}

// A meeting that qualifies in every respect: finished, transcribable and without a deep
// transcript. The cases below spoil one of these at a time.
Candidate candidate(const std::string& id, std::int64_t created) {
    return Candidate{id, "/s/" + id, at(created), true, true, false};
}

TEST(DeepTranscriptionSchedule, ReconcileQueuesFinishedMeetingsSinceTheFeatureWasSwitchedOn) {
    auto changed = [](std::string id, auto change) {
        Candidate c = candidate(id, 100);
        change(c);
        return c;
    };
    // The cutoff used below is at(100) and is inclusive: atStart at 100 stays, secondEarlier at 99
    // goes. Three rows fail on one flag each, queued is already an item of the queue, and
    // considered is in the set of IDs that were dealt with before.
    const std::vector<Candidate> candidates{
        candidate("atStart", 100),
        candidate("secondEarlier", 99),
        candidate("later", 5000),
        candidate("queued", 200),
        candidate("considered", 200),
        changed("unfinished", [](Candidate& c) { c.finished = false; }),
        changed("untranscribable", [](Candidate& c) { c.transcribable = false; }),
        changed("final", [](Candidate& c) { c.hasDeepTranscript = true; }),
        candidate("reserved", 300),
    };
    DeepTranscriptionQueue queue({automatic("queued")});
    queue.reserveRunNow("reserved", "/s/reserved", at(0));
    const std::vector<Candidate> kept = Schedule::reconcile(candidates, at(100), {"considered"}, queue);
    std::vector<std::string> keptIDs;
    for (const auto& c : kept) keptIDs.push_back(c.sessionID);
    // The result keeps the order of the input. reserved is in it although it has a pending
    // reservation, because only items of the queue count as queued here; the reservation might
    // still be declined.
    EXPECT_EQ(keptIDs, (std::vector<std::string>{"atStart", "later", "reserved"}));
    EXPECT_EQ(kept.front(), candidates.front());

    // Without a date for the switch-on nothing is queued, not even meetings that pass all other
    // conditions.
    EXPECT_TRUE(Schedule::reconcile(candidates, std::nullopt, {}, DeepTranscriptionQueue{}).empty());
}

TEST(DeepTranscriptionSchedule, WhenMeetingsAreQueuedOrOfferedARunNowRequest) {
    struct ModelCase {
        std::optional<std::string> from;
        std::string to;
        bool reconciles;
    };
    // Work is looked for when the model's state arrives at installed from any other state,
    // including none at all. States are compared with case, so a change from "Installed" to
    // "installed" counts as an arrival, while installed to installed does not.
    const ModelCase modelCases[] = {
        {std::nullopt, "installed", true},  {"installed", "installed", false}, {"downloading", "installed", true},
        {"installed", "downloading", false}, {std::nullopt, "missing", false},  {"Installed", "installed", true},
    };
    for (const auto& c : modelCases) {
        EXPECT_EQ(Schedule::reconcilesOnModelChange(c.from, c.to), c.reconciles)
            << c.from.value_or("(none)") << " to " << c.to;
    }

    // queued and considered are left at their defaults. Both have to default to false, or the
    // first expectation fails.
    const Schedule::MeetingEnd ends{.enabled = true, .modelInstalled = true, .transcribable = true};
    EXPECT_TRUE(Schedule::queuesAfterMeeting(ends));
    // Switches off one required flag at a time through a pointer to member, which proves that each
    // of the three is needed by itself. The loop after it does the reverse with the two flags that
    // rule a meeting out.
    for (bool Schedule::MeetingEnd::*flag : {&Schedule::MeetingEnd::enabled, &Schedule::MeetingEnd::modelInstalled,
                                             &Schedule::MeetingEnd::transcribable}) {
        Schedule::MeetingEnd meeting = ends;
        meeting.*flag = false;
        EXPECT_FALSE(Schedule::queuesAfterMeeting(meeting));
    }
    for (bool Schedule::MeetingEnd::*flag : {&Schedule::MeetingEnd::queued, &Schedule::MeetingEnd::considered}) {
        Schedule::MeetingEnd meeting = ends;
        meeting.*flag = true;
        EXPECT_FALSE(Schedule::queuesAfterMeeting(meeting));
    }

    // The session named both has an automatic item and an open reservation. The reservation
    // decides: no second request is offered while one awaits its answer.
    DeepTranscriptionQueue queue({automatic("auto"), runNow("now"), automatic("both")});
    queue.reserveRunNow("reserved", "/s/reserved", at(0));
    queue.reserveRunNow("both", "/s/both", at(0));
    struct OfferCase {
        std::string sessionID;
        std::optional<std::string> running;
        bool offered;
    };
    // An offer makes sense only where it would change something: for a session that is absent or
    // merely automatic. It is withheld for a run-now item, for a reserved session and for the
    // session being processed. Another session's pass is no obstacle, as the last row shows.
    const OfferCase offerCases[] = {
        {"absent", std::nullopt, true}, {"auto", std::nullopt, true},      {"now", std::nullopt, false},
        {"reserved", std::nullopt, false}, {"both", std::nullopt, false}, {"auto", "auto", false},
        {"absent", "absent", false},     {"auto", "other", true},
    };
    for (const auto& c : offerCases) {
        EXPECT_EQ(Schedule::offersRunNow(c.sessionID, queue, c.running), c.offered)
            << c.sessionID << " running " << c.running.value_or("(none)");
    }
}

TEST(DeepTranscriptionSchedule, OnlyFinishedMeetingsWithTheirAudioCount) {
    // States outside this set are expected to be unfinished. The loop goes through the enumerated
    // cases, so a new state that isFinished accepts fails here until it is listed.
    const std::set<SessionState> finished{SessionState::complete, SessionState::audioOnly,
                                          SessionState::transcriptionIncomplete, SessionState::recovered};
    for (const auto& [state, name] : enumCases(SessionState{})) {
        EXPECT_EQ(Schedule::isFinished(state, false), finished.contains(state)) << name;
        // Deleted audio overrides the state: even a complete meeting no longer counts, as there is
        // nothing left to transcribe.
        EXPECT_FALSE(Schedule::isFinished(state, true)) << name << ", audio deleted";
    }
}

TEST(DeepTranscriptionSchedule, AnEndedPassIsJudgedByItsStatusAndStandardError) {
    // Built from the lock's own constant, so the schedule is tested against the text the lock
    // really uses.
    const std::string busy = std::string("Error: ") + DeepTranscriptionLock::busyMessage + "\n";
    const std::string held = "Error: Another process is processing this session; try again later.\n";
    struct Case {
        std::string name;
        std::int32_t code;
        bool preempted;
        std::string errors;
        PassEnd expected;
    };
    // Status 0 wins over everything, even over a stop and the busy text. The error text is read
    // only with status 1, as the row with status 2 shows. retryLater carries true for a busy job
    // lock and false for a held session, and the lock wins when both texts are there. 143 is 128 +
    // 15, a termination signal: the item is kept only if this app sent it. 137, a kill, ends the
    // matter even after a stop.
    const Case cases[] = {
        {"done", 0, false, "", PassEnd::done()},
        {"done, even stopped and busy", 0, true, busy, PassEnd::done()},
        {"partly done", 3, false, "", PassEnd::done()},
        {"terminated by this app", 143, true, busy, PassEnd::keepPreempted()},
        {"terminated by someone else", 143, false, "", PassEnd::done()},
        {"the job lock busy", 1, false, busy, PassEnd::retryLater(true)},
        {"the job lock busy, stopped", 1, true, busy, PassEnd::retryLater(true)},
        {"the busy text inside a line", 1, false, std::string("x") + DeepTranscriptionLock::busyMessage + "y",
         PassEnd::retryLater(true)},
        {"the session held", 1, false, "Progress 10 %\n" + held, PassEnd::retryLater(false)},
        {"both texts", 1, false, held + busy, PassEnd::retryLater(true)},
        {"another failure", 1, false, "Error: This session has no saved audio.\n", PassEnd::done()},
        {"status 2 with the busy text", 2, false, busy, PassEnd::done()},
        {"killed", 137, true, busy, PassEnd::done()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Schedule::passEnded(c.code, c.preempted, c.errors), c.expected) << c.name;
    }
}

TEST(DeepTranscriptionSchedule, TheListSaysWhatAQueuedMeetingWaitsFor) {
    // autoReserved is an automatic item with a reservation, which the rows below need to show that
    // the reservation lifts the wait for power.
    DeepTranscriptionQueue queue({automatic("auto"), runNow("now"), automatic("autoReserved")});
    queue.reserveRunNow("reserved", "/s/reserved", at(0));
    queue.reserveRunNow("autoReserved", "/s/autoReserved", at(0));
    const std::string inProgress = "Final transcript in progress\u2026";
    const std::string waiting = "Waiting for another final transcript to finish";
    const std::string queued = "Final transcript queued";
    const std::string power = "Final transcript waits for power";
    struct Case {
        std::string sessionID;
        Schedule::ListFacts facts;
        std::optional<std::string> text;
    };
    // The rows fix an order of precedence. The session's own pass comes first, even if it is not
    // queued. A session neither queued nor reserved then gets no text. A pass outside this app
    // counts only while this app runs nothing: with running set to now, auto shows the power text
    // instead of waiting. Battery power matters just for an automatic item without a reservation,
    // and whatever remains is queued.
    const Case cases[] = {
        {"auto", {.running = "auto", .power = Power::battery, .otherPassRunning = true}, inProgress},
        {"elsewhere", {.running = "elsewhere"}, inProgress},
        {"elsewhere", {.otherPassRunning = true}, std::nullopt},
        {"auto", {.otherPassRunning = true}, waiting},
        {"reserved", {.otherPassRunning = true}, waiting},
        {"auto", {.running = "now", .power = Power::battery, .otherPassRunning = true}, power},
        {"now", {.running = "auto", .otherPassRunning = true}, queued},
        {"auto", {.power = Power::battery}, power},
        {"auto", {.power = Power::unknown}, queued},
        {"now", {.power = Power::battery}, queued},
        {"reserved", {.power = Power::battery}, queued},
        {"autoReserved", {.power = Power::battery}, queued},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Schedule::stateText(c.sessionID, queue, c.facts), c.text)
            << c.sessionID << " running " << c.facts.running.value_or("(none)");
    }
    // U+2026 takes three bytes in UTF-8, so the last three bytes are the whole character. Three
    // full stops have the same length but would not compare equal.
    EXPECT_EQ(std::string(Schedule::inProgressText).substr(std::string(Schedule::inProgressText).size() - 3),
              "\u2026")
        << "one ellipsis character";
}

// Sets nothing but the stages; everything else stays at the defaults of the record.
PostProcessingRecord withStages(std::vector<StageOutcome> stages) {
    PostProcessingRecord record;
    record.stages = std::move(stages);
    return record;
}

StageOutcome outcome(const PostProcessingStage& stage, const StageResult& result,
                     std::optional<std::string> message) {
    return StageOutcome{stage, result, std::move(message), 1};
}

TEST(DeepTranscriptionSchedule, AFailureIsExplainedByTheRecordThenTheLastErrorLineThenTheStatus) {
    const PostProcessingRecord succeeded =
        withStages({outcome(PostProcessingStage::deepTranscription, StageResult::succeeded, "Transcribed.")});
    // Of these six stages only the first and the last contribute. The first message is trimmed,
    // failed stages with no message or a blank one are passed over, and succeeded and skipped
    // diarize stages do not count. The two remaining messages are joined by a line break.
    const PostProcessingRecord twoFailed = withStages({
        outcome(PostProcessingStage::deepTranscription, StageResult::failed, "  The model could not be loaded.\n"),
        outcome(PostProcessingStage::diarize, StageResult::succeeded, "Fine."),
        outcome(PostProcessingStage::diarize, StageResult::failed, std::nullopt),
        outcome(PostProcessingStage::diarize, StageResult::failed, " \n "),
        outcome(PostProcessingStage::diarize, StageResult::skipped, "Skipped, not counted."),
        outcome(PostProcessingStage::exportFiles, StageResult::failed, "The exports could not be written."),
    });
    // Here nothing failed, yet there is no final transcript. The reason for the skipped deep
    // transcription is then the explanation, while the skipped diarize stage above adds nothing.
    const PostProcessingRecord skippedFinal = withStages(
        {outcome(PostProcessingStage::deepTranscription, StageResult::skipped, "No languages to transcribe.")});
    struct Case {
        std::string name;
        std::int32_t code;
        std::optional<PostProcessingRecord> record;
        std::string errors;
        std::string text;
    };
    // The record comes first, then the last line of the error output that is not blank and not
    // progress, then the status. A record without a failure, like succeeded, falls through to the
    // error output. "Error: " is removed once and only from the start of a line, so "Error: twice"
    // keeps its second one and "Last Error: here" stays whole. Statuses above 128 are read as a
    // signal plus 128: 137 gives signal 9 and 129 gives signal 1, but 128 itself is an ordinary
    // code.
    const Case cases[] = {
        {"two failed stages", 3, twoFailed, "Error: ignored\n",
         "The model could not be loaded.\nThe exports could not be written."},
        {"a skipped final transcript", 3, skippedFinal, "", "No languages to transcribe."},
        {"progress lines skipped", 1, succeeded,
         "Error: The model is damaged.\n  Transcribing\u2026 40 %\t\nTranscribing\u2026\n\n",
         "The model is damaged."},
        {"\"Error: \" removed once", 1, std::nullopt, "Error: Error: twice\r\n", "Error: twice"},
        {"a line that only mentions an error", 1, std::nullopt, "First\n  Last Error: here  \n",
         "Last Error: here"},
        {"signal 9", 137, std::nullopt, "", "The command stopped unexpectedly (signal 9)."},
        {"code 128", 128, std::nullopt, " \n\t\n", "The command ended with code 128."},
        {"code 129", 129, std::nullopt, "50 %", "The command stopped unexpectedly (signal 1)."},
        {"code 1", 1, withStages({}), "", "The command ended with code 1."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Schedule::failureText(c.code, c.record, c.errors), c.text) << c.name;
    }
}

TEST(DeepTranscriptionSchedule, PowerComesFromOnBattery) {
    EXPECT_EQ(Schedule::power(true), Power::battery);
    EXPECT_EQ(Schedule::power(false), Power::ac);
    // No reading is kept apart from mains power here, although the choice of the next item lets
    // automatic work run in both cases.
    EXPECT_EQ(Schedule::power(std::nullopt), Power::unknown);
}

}  // namespace DeepTranscriptionScheduleTests
}  // namespace auren
