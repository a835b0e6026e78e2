/*
 * Tests the schedule's decisions on values built in memory, with no session folders. Small
 * builders give a meeting that is ready to be summarised and a situation in which nothing holds
 * work back, so each case in the tables changes only what it is about. The other tests cover
 * decoding the stored request queue, the defaults a candidate takes from its transcript ids, which
 * requests count as answered, the stamp over names and recognition, and rounding to milliseconds.
 */
#include "AurenMeeting/Finishing/Summary/MeetingSummarySchedule.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"

namespace auren {
namespace MeetingSummaryScheduleTests {

using namespace MeetingSummarySchedule;
using namespace std::chrono_literals;

// A fixed time, so that ages and delays can be tested to the exact second.
const Date now = dateFromUnixSeconds(1'750'000'000);

// A finished, idle meeting with transcript T-<id>, created `age` before now,
// that has never been summarised.
Candidate meeting(const std::string& id, std::chrono::seconds age = 3600s) {
    // No key is given, so it defaults to the transcript id. That is why the cases below record an
    // earlier attempt on meeting A under T-A.
    return Candidate::from({.sessionID = id,
                            .path = "/sessions/" + id + ".auren",
                            .createdAt = now - age,
                            .transcriptID = "T-" + id,
                            .idle = true,
                            .finished = true});
}

// The same meeting with a current summary whose export files are behind.
Candidate exportsOnly(const std::string& id, std::chrono::seconds age = 3600s) {
    Candidate c = meeting(id, age);
    // The defaults were settled when the candidate was built, so setting the summary's transcript
    // id now does not make it current; the flag has to be set as well.
    c.summaryTranscriptID = c.transcriptID;
    c.summaryCurrent = true;
    c.exportsPending = true;
    return c;
}

// Summaries on, the model there, nothing holding work back.
Situation open() {
    // Fields not set here keep their defaults, which must mean no requests, no delays, no earlier
    // attempts and mains power.
    Situation s;
    s.enabled = true;
    s.modelAvailable = true;
    s.now = now;
    return s;
}

// The path must follow the same pattern as in the meeting builder, since decisions are compared as
// a whole. The flag is false for automatic work.
Decision run(const std::string& id, bool force = false) { return Run{id, "/sessions/" + id + ".auren", force}; }

// The queue is read as a whole or not at all: one bad element gives an empty result, even when the
// element before it is valid. Older entries without an id are given one, and the changed queue is
// returned so that it can be stored.
TEST(MeetingSummarySchedule, DecodeRequestsReadsTheStoredQueue) {
    struct Case {
        const char* name;
        std::optional<std::string> data;
    };
    const std::vector<Case> unreadable{
        {"no data", std::nullopt},
        {"not JSON", std::string("[{")},
        {"an object", std::string(R"({"sessionID":"A"})")},
        {"an element without sessionID", std::string(R"([{"sessionID":"A"},{"id":"X"}])")},
        {"a sessionID that is no string", std::string(R"([{"sessionID":7}])")},
        {"an element that is no object", std::string(R"([{"sessionID":"A"},"B"])")},
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeRequests(c.data), DecodedRequests{});
    }

    // A has no id and gets a new one; B keeps X. One missing id is enough for the whole queue to
    // be written out again.
    const DecodedRequests migrated = decodeRequests(std::string(R"([{"sessionID":"A"},{"id":"X","sessionID":"B"}])"));
    ASSERT_EQ(migrated.requests.size(), 2u);
    const std::string made = migrated.requests[0].id;
    EXPECT_EQ(migrated.requests[0].sessionID, "A");
    ASSERT_TRUE(UUID::parse(made).has_value()) << made;
    // Parsing and printing the id gives the same text only if it was already in the standard
    // upper-case form.
    EXPECT_EQ(UUID::parse(made)->uuidString(), made) << "upper-case";
    // The struct takes the session first and the request id second, the reverse of the order in
    // the stored JSON.
    EXPECT_EQ(migrated.requests[1], (Request{"B", "X"}));
    // The new id is not known beforehand, so the expected text is built around it. The order of
    // the requests is kept.
    EXPECT_EQ(migrated.migrated, R"([{"id":")" + made + R"(","sessionID":"A"},{"id":"X","sessionID":"B"}])");
    // If reading the migrated data made new ids again, a request's id would change at each read
    // and no summary could be matched to it.
    EXPECT_EQ(decodeRequests(migrated.migrated), (DecodedRequests{migrated.requests, std::nullopt}))
        << "the migrated data reads back as it is, with nothing more to store";

    // Every element has an id, so nothing is rewritten, whatever the spacing or the unknown field.
    // Two requests for session B both stay because their ids differ.
    const DecodedRequests kept =
        decodeRequests(std::string(R"([ {"sessionID": "B", "id": "Y", "other": 1}, {"id":"X","sessionID":"B"} ])"));
    EXPECT_EQ(kept, (DecodedRequests{{{"B", "Y"}, {"B", "X"}}, std::nullopt})) << "duplicates stay, nothing to store";
}

// Covers what a candidate derives when a value is left out: the key falls back to the transcript
// id, and the summary is current when both transcript ids are present and equal.
TEST(MeetingSummarySchedule, CandidateDefaultsFollowTheTranscripts) {
    // Two absent ids would compare as equal, so this case makes sure that a meeting with neither
    // transcript nor summary is not called current. It needs no summary either, as there is no
    // text to make one from.
    const Candidate none =
        Candidate::from({.sessionID = "S", .path = "/s", .createdAt = now, .idle = true, .finished = true});
    EXPECT_FALSE(none.summaryCurrent) << "both transcript ids absent";
    EXPECT_EQ(none.key, std::nullopt);
    EXPECT_FALSE(none.needsSummary());

    // The summary matches its transcript, so the export files are the only work left, and that
    // alone is enough to need a run.
    const Candidate same = Candidate::from({.sessionID = "S",
                                            .path = "/s",
                                            .createdAt = now,
                                            .transcriptID = "T1",
                                            .summaryTranscriptID = "T1",
                                            .idle = true,
                                            .finished = true,
                                            .exportsPending = true});
    EXPECT_TRUE(same.summaryCurrent);
    EXPECT_EQ(same.key, "T1") << "the transcript id";
    EXPECT_TRUE(same.onlyExportsPending());
    EXPECT_TRUE(same.needsSummary());

    const Candidate other = Candidate::from({.sessionID = "S",
                                             .path = "/s",
                                             .createdAt = now,
                                             .transcriptID = "T2",
                                             .summaryTranscriptID = "T1",
                                             .idle = true,
                                             .finished = true,
                                             .key = "T2|abc"});
    EXPECT_FALSE(other.summaryCurrent);
    EXPECT_EQ(other.key, "T2|abc");
    EXPECT_TRUE(other.needsSummary());

    // Both ids are T1, so the derived value would be true; the false given as the last argument
    // must override it.
    const Candidate told("S", "/s", now, "T1", "T1", true, true, false, std::nullopt, false, std::nullopt, false);
    EXPECT_FALSE(told.summaryCurrent) << "a given value wins";
    EXPECT_TRUE(told.needsSummary());
    // The meeting would need a summary, but one written by a newer version must not be replaced
    // automatically.
    Candidate newer = told;
    newer.summaryFromNewerVersion = true;
    EXPECT_FALSE(newer.needsSummary());
    // With the exports written as well, no work remains.
    Candidate done = same;
    done.exportsPending = false;
    EXPECT_FALSE(done.needsSummary());
}

// A busy meeting, a running final pass or a running summary stops everything, requests included.
// After that requests go first, the latest one leading, and they pass over the switch, battery,
// earlier attempts, newer versions, a waiting pass and a queued final transcript. They do not pass
// over a delay or a meeting that is not idle. Automatic work follows, newest meeting first.
TEST(MeetingSummarySchedule, NextPicksRequestsThenAutomaticWork) {
    struct Case {
        const char* name;
        std::vector<Candidate> candidates;
        std::function<void(Situation&)> change;
        Decision expected;
    };
    const auto requested = [](std::vector<std::string> ids) {
        // Captures the ids by copy, because the returned function runs long after this call has
        // ended.
        return [ids](Situation& s) { s.requested = ids; };
    };
    // Changes its own copy of the candidate and returns it, so that a case can be written in one
    // expression.
    const auto with = [](std::function<void(Candidate&)> change, Candidate c) {
        change(c);
        return c;
    };
    const auto newer = [](Candidate& c) { c.summaryFromNewerVersion = true; };
    // Limits are tested on both sides. On battery, a meeting of 172,800 seconds, exactly 48 hours,
    // still runs and one of 172,801 waits; a delay that ends now is over, one ending a second
    // later is not. Export-only work ignores age, switch, model and earlier attempts, but not a
    // queued final transcript. A request that cannot run does not block the rest: with A delayed,
    // B runs as automatic work, without force.
    const std::vector<Case> cases{
        {"a meeting is busy", {meeting("A")}, [](Situation& s) { s.meetingBusy = true; s.requested = {"A"}; }, Wait{}},
        {"a final pass runs", {meeting("A")}, [](Situation& s) { s.deepPassRunning = true; s.requested = {"A"}; },
         Wait{}},
        {"a summary runs", {meeting("A")}, [](Situation& s) { s.running = "Z"; s.requested = {"A"}; }, Wait{}},

        {"the request made last first", {meeting("A", 10s), meeting("B", 100'000s)}, requested({"A", "B"}),
         run("B", true)},
        {"a request for a missing meeting", {meeting("A")}, requested({"A", "GONE"}), run("A", true)},
        {"a request that is not ready", {meeting("A"), with([](Candidate& c) { c.idle = false; }, meeting("B"))},
         requested({"A", "B"}), run("A", true)},
        {"exports pending without a model", {exportsOnly("A")},
         [](Situation& s) { s.modelAvailable = false; s.requested = {"A"}; }, run("A", false)},
        {"no current summary without a model", {meeting("A"), exportsOnly("B", 100'000s)},
         [](Situation& s) { s.modelAvailable = false; s.requested = {"A"}; }, run("B")},

        {"a request while summaries are off", {meeting("A")},
         [](Situation& s) { s.enabled = false; s.requested = {"A"}; }, run("A", true)},
        {"summaries off", {meeting("A")}, [](Situation& s) { s.enabled = false; }, Wait{}},
        {"a request on battery", {meeting("A", 200'000s)},
         [](Situation& s) { s.onBattery = true; s.requested = {"A"}; }, run("A", true)},
        {"a request tried with the same key", {meeting("A")},
         [](Situation& s) { s.attempted = {{"A", "T-A"}}; s.requested = {"A"}; }, run("A", true)},
        {"tried with the same key", {meeting("A")}, [](Situation& s) { s.attempted = {{"A", "T-A"}}; }, Wait{}},
        {"tried with another key", {meeting("A")}, [](Situation& s) { s.attempted = {{"A", "T-old"}}; }, run("A")},
        {"a request from a newer version", {with(newer, meeting("A"))}, requested({"A"}), run("A", true)},
        {"from a newer version", {with(newer, meeting("A"))}, [](Situation&) {}, Wait{}},
        {"a request while its final transcript is queued", {meeting("A")},
         [](Situation& s) { s.finalTranscriptQueued = {"A"}; s.requested = {"A"}; }, run("A", true)},

        {"a user's pass waits", {meeting("A")}, [](Situation& s) { s.askedForPassWaiting = true; }, Wait{}},
        {"a request while a user's pass waits", {meeting("A"), meeting("B")},
         [](Situation& s) { s.askedForPassWaiting = true; s.requested = {"B"}; }, run("B", true)},

        {"on battery at exactly 48 hours", {meeting("A", 172'800s)}, [](Situation& s) { s.onBattery = true; },
         run("A")},
        {"on battery a second older", {meeting("A", 172'801s)}, [](Situation& s) { s.onBattery = true; }, Wait{}},
        {"exports-only work on battery at any age", {exportsOnly("A", 10'000'000s)},
         [](Situation& s) { s.onBattery = true; }, run("A")},
        {"exports-only work without the model or the switch", {exportsOnly("A")},
         [](Situation& s) { s.enabled = false; s.modelAvailable = false; }, run("A")},
        {"exports-only work tried with its key", {exportsOnly("A")},
         [](Situation& s) { s.attempted = {{"A", "T-A"}}; }, run("A")},
        {"final transcript queued, even exports-only", {meeting("A"), exportsOnly("B")},
         [](Situation& s) { s.finalTranscriptQueued = {"A", "B"}; }, Wait{}},
        {"nothing to do", {with([](Candidate& c) { c.summaryCurrent = true; }, meeting("A"))}, [](Situation&) {},
         Wait{}},

        {"delayed until now", {meeting("A")}, [](Situation& s) { s.delayedUntil = {{"A", now}}; }, run("A")},
        {"delayed a second longer", {meeting("A")}, [](Situation& s) { s.delayedUntil = {{"A", now + 1s}}; }, Wait{}},
        {"a delayed request", {meeting("A"), meeting("B", 7200s)},
         [](Situation& s) { s.delayedUntil = {{"A", now + 1s}}; s.requested = {"A"}; }, run("B")},
        {"in use", {meeting("A"), meeting("B", 7200s)}, [](Situation& s) { s.inUse = {"A"}; }, run("B")},
        {"not finished", {with([](Candidate& c) { c.finished = false; }, meeting("A"))}, [](Situation&) {}, Wait{}},
        {"no transcript", {with([](Candidate& c) { c.transcriptID.reset(); }, meeting("A"))}, [](Situation&) {},
         Wait{}},

        {"the newest meeting first", {meeting("A", 7200s), meeting("B", 60s), meeting("C", 3600s)},
         [](Situation&) {}, run("B")},
        {"equal ages: the smaller id", {meeting("B"), meeting("A"), meeting("C")}, [](Situation&) {}, run("A")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new open situation, so no change leaks into the next one.
        Situation situation = open();
        c.change(situation);
        EXPECT_EQ(next(c.candidates, situation), c.expected);
    }
}

// A request is answered only if the first candidate for its session has a current summary, no
// exports pending and the same request id.
TEST(MeetingSummarySchedule, SatisfiedReportsOnlyRequestsAnsweredInFull) {
    const auto answering = [](const std::string& id, const std::string& request, bool pending) {
        Candidate c = exportsOnly(id);
        c.exportsPending = pending;
        c.summaryAnswersRequest = request;
        return c;
    };
    // Carries the right request id but is no longer current, so the id alone must not be enough.
    Candidate stale = answering("D", "R-D", false);
    stale.summaryCurrent = false;
    // Session A appears twice, with different request ids, to show which of the two candidates is
    // used.
    const std::vector<Candidate> candidates{answering("A", "R-A", false), answering("B", "R-B", true),
                                            answering("C", "R-other", false), stale,
                                            answering("A", "R-A2", false)};
    const std::vector<Request> requests{{"A", "R-A"}, {"B", "R-B"}, {"C", "R-C"}, {"D", "R-D"}, {"E", "R-E"}};
    // A passes. B still has exports to write, C answers another request, D is stale and E has no
    // candidate.
    EXPECT_EQ(satisfied(requests, candidates), std::set<std::string>{"A"});
    // R-A2 is carried only by the second candidate for A, so it does not count.
    EXPECT_EQ(satisfied({{"A", "R-A2"}}, candidates), std::set<std::string>{})
        << "only the first candidate of a session counts";
}

// The two fixed digests pin what is hashed when there are no names, so a change to the stamp's
// format shows up even if the comparisons below still hold.
TEST(MeetingSummarySchedule, VoiceStampDigestsTheNamesAndTheRecognitionSwitch) {
    EXPECT_EQ(voiceStamp({}, true), "d7527338e9a7a4396a604ea15cf0460cf3707469fef31f834281b62fa4bee50f");
    EXPECT_EQ(voiceStamp({}, false), "7d135682bd8cf2b74b8f5897cc9d8f76cc8308129c6f80f7d02d1a4f11dc3544");
    // The maps are filled in opposite orders but hold their entries sorted by key, so the stamp
    // must depend on the contents alone.
    std::map<std::string, std::string> forwards;
    forwards.emplace("p1", "Ann");
    forwards.emplace("p2", "Bob");
    std::map<std::string, std::string> backwards;
    backwards.emplace("p2", "Bob");
    backwards.emplace("p1", "Ann");
    EXPECT_EQ(voiceStamp(forwards, true), voiceStamp(backwards, true));
    // The profile ids are the same and only one name differs, so the names must be part of the
    // digest, not just the ids.
    EXPECT_NE(voiceStamp(forwards, true), voiceStamp({{"p1", "Ann"}, {"p2", "Rob"}}, true));
    EXPECT_NE(voiceStamp(forwards, true), voiceStamp(forwards, false));
}

// Rounds towards the earlier time, on both sides of 1970.
TEST(MeetingSummarySchedule, MillisecondsRoundDown) {
    // 1,999,999 nanoseconds are just under 2 milliseconds, so only 1 is added.
    EXPECT_EQ(milliseconds(dateFromUnixSeconds(1'750'000'000) + 1'999'999ns), 1'750'000'000'001);
    // One nanosecond before zero gives -1; a plain duration cast cuts towards zero and would give
    // 0.
    EXPECT_EQ(milliseconds(dateFromUnixSeconds(0) - 1ns), -1);
}

}  // namespace MeetingSummaryScheduleTests
}  // namespace auren
