/*
 * Checks that a request for turn embeddings is answered from a review's voice cache when the cache
 * covers it whole, and by the fallback otherwise. Review ties the cache, a counting fallback and
 * the extractor together; its pass() fills the cache by begin, store and finish, carrying one
 * epoch through all three. LabelledMeeting writes the speaker head to disk, and the run it names
 * has to match the run of the pass. The returned turn IDs and the call count show which source
 * answered. Tests of waiting, stopping and racing put the request on a thread of its own.
 */
#include "AurenMeeting/Workspace/Review/Voices/CachedVoiceSampleExtractor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace CachedVoiceSampleExtractorTests {

namespace fs = std::filesystem;

// The value only makes embeddings differ; the tests here compare turn IDs through idsOf.
TurnEmbedding voice(const std::string& turnID, float value) { return TurnEmbedding{turnID, 2.0, FloatVector{{value}}}; }

// The turn IDs of a list of embeddings, in order.
std::vector<std::string> idsOf(const std::vector<TurnEmbedding>& embeddings) {
    std::vector<std::string> ids;
    for (const TurnEmbedding& embedding : embeddings) ids.push_back(embedding.turnID);
    return ids;
}

// The real extractor's stand-in: counts its calls, answers one embedding of
// the turn "fallback", or throws `error`.
class CountingFallback final : public VoiceSampleExtractor {
public:
    // Atomic because three threads may reach the fallback at once in the last test.
    std::atomic<int> calls{0};
    // Read without a lock, so it has to be set before a request starts.
    std::optional<AurenError> error;

    std::vector<TurnEmbedding> turnEmbeddings(const fs::path&, const std::string&, const std::vector<TurnRef>&,
                                              std::stop_token) override {
        ++calls;
        if (error) throw *error;
        // No requested turn has this ID, so it marks an answer as the fallback's and not the
        // cache's.
        return {voice("fallback", 9)};
    }
};

// A finished session whose speaker head names `headRun` (no head when none).
class LabelledMeeting {
public:
    // The default run is the one Review::pass() uses, so a plain meeting and a plain pass match.
    // With nullopt no run is written either, and the session has no head.
    explicit LabelledMeeting(const std::optional<std::string>& headRun = "R1") {
        fixture_.close();
        if (headRun) label(*headRun);
    }

    const fs::path& session() const { return fixture_.session(); }

    // Writes the run first and the head second, so the head does not name a run that is still to
    // be written. Called again with another ID, it moves the head on while a cache filled earlier
    // keeps the old run.
    void label(const std::string& runID) const {
        DiarizationRun run;
        run.id = runID;
        run.sessionID = fixture_.id();
        run.createdAt = dateFromUnixSeconds(1'700'000'000);
        run.transcriptID = "TR1";
        run.tracks = {TrackDiarization{"mic", TrackPolicy::diarized(), {}, {}},
                      TrackDiarization{"system", TrackPolicy::diarized(), {}, {}}};
        SessionSpeakerStore::writeRun(run, session(), testsupport::testEnv());
        SessionSpeakerStore::writeHead(SpeakerHead{1, run.id, run.createdAt}, session(), testsupport::testEnv());
    }

private:
    testsupport::LiveSessionFixture fixture_;
};

const TurnRef turnA{"a", 1.0, 3.0};
const TurnRef turnB{"b", 3.0, 3.2};  // asked for, but too short to embed
const TurnRef turnC{"c", 5.0, 9.0};
const TurnRef turnS{"s", 1.0, 4.0};  // on the system track

// One review's cache and its extractor over a fallback.
struct Review {
    // The extractor shares these two objects, so a test can drive the cache directly and read the
    // fallback's count. Both must stay declared above the extractor, whose initializer reads them.
    std::shared_ptr<MeetingVoiceCache> cache = std::make_shared<MeetingVoiceCache>();
    std::shared_ptr<CountingFallback> fallback = std::make_shared<CountingFallback>();
    CachedVoiceSampleExtractor extractor{cache, fallback, testsupport::testEnv()};

    // A pass of `runID` over `session`: a and c embedded and b not on the
    // microphone, s on the system track; finished unless `finished` is false.
    std::int64_t pass(const fs::path& session, const std::string& runID = "R1", bool finished = true) const {
        // The epoch ties the following stores and the finish to this pass; with an epoch that has
        // been replaced they would change nothing.
        const std::int64_t epoch = cache->begin(session, runID);
        // The second list holds the turns asked for, the first those that got an embedding. b is
        // only in the second, so it counts as covered and a request for it needs no fallback.
        cache->store({voice("a", 1), voice("c", 3)}, {turnA, turnB, turnC}, "mic", epoch);
        cache->store({voice("s", 4)}, {turnS}, "system", epoch);
        // Without the finish the cache stays computing, and a request with turns blocks until
        // another thread ends the pass or the request is stopped.
        if (finished) cache->finish(epoch);
        return epoch;
    }

    std::vector<TurnEmbedding> ask(const fs::path& session, const std::vector<TurnRef>& turns,
                                   const std::string& track = "mic", std::stop_token stop = {}) {
        return extractor.turnEmbeddings(session, track, turns, stop);
    }
};

// What a call ends with: "kind: sentence" for an AurenError, "cancelled",
// or "no error".
std::string outcomeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AurenError& error) {
        return std::string(AurenError::caseName(error.kind())) + ": " + error.what();
    } catch (const CancellationError&) {
        return "cancelled";
    }
    return "no error";
}

// Yields until a caller is blocked waiting for the cache's pass.
void untilWaiting(const MeetingVoiceCache& cache) {
    while (cache.waiting() == 0) std::this_thread::yield();
}

// Asking for c, b, a gives c, a: the order is the request's and not that of the store, and b,
// covered without an embedding, is left out. The log still counts b among the three turns asked
// for.
TEST(CachedVoiceSampleExtractorTests, aRequestTheCacheHoldsIsServedInTheOrderAsked) {
    LabelledMeeting meeting;
    Review review;
    review.pass(meeting.session());
    LogCapture capture;

    EXPECT_EQ(idsOf(review.ask(meeting.session(), {turnC, turnB, turnA})), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(capture.messages("profiles"),
              (std::vector<std::string>{"Served 2 of 3 turn embeddings on mic from the review's voice cache"}));
    // The same folder written otherwise, and a request of turns none of
    // which was embedded.
    EXPECT_EQ(idsOf(review.ask(meeting.session() / "." / "", {turnA})), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(review.ask(meeting.session(), {turnB}).empty());
    // s was stored for the system track, so it has to be asked for on that track; on the
    // microphone it would go to the fallback.
    EXPECT_EQ(idsOf(review.ask(meeting.session(), {turnS}, "system")), (std::vector<std::string>{"s"}));
    EXPECT_TRUE(capture.contains("Served 0 of 1 turn embeddings on mic from the review's voice cache"));
    EXPECT_EQ(review.fallback->calls, 0);
}

// An empty request must return before it looks at the pass. The second one runs on the test's own
// thread while a pass is open, and nothing here would end that pass if the request waited.
TEST(CachedVoiceSampleExtractorTests, noTurnsAnswerNothingAtOnceEvenWhileAPassComputes) {
    LabelledMeeting meeting;
    Review review;
    EXPECT_TRUE(review.ask(meeting.session(), {}).empty());
    review.pass(meeting.session(), "R1", false);
    ASSERT_TRUE(review.cache->isComputing());
    EXPECT_TRUE(review.ask(meeting.session(), {}).empty());
    EXPECT_EQ(review.fallback->calls, 0);
}

// Each case breaks one condition for serving from the cache, and runs once with an answering and
// once with a failing fallback. Even when some turns could be served, as c in the last case, the
// whole request is handed over and the answer is not mixed.
TEST(CachedVoiceSampleExtractorTests, aRequestTheCacheCannotAnswerWhollyGoesToTheFallback) {
    struct Case {
        const char* name;
        std::optional<std::string> headRun;  // of the asked session
        // Runs after the pass, so the head changes while the cache still holds the embeddings of
        // R1.
        std::function<void(const LabelledMeeting&)> after;
        bool otherSession;
        std::vector<TurnRef> turns;
    };
    const auto nothing = [](const LabelledMeeting&) {};
    // The other session also has a head naming R1, so only its folder differs. In the last case a
    // ends 1e-5 s later than stored, ten times the microsecond within which the cache matches
    // times.
    const std::vector<Case> cases = {
        {"no head file", std::nullopt, nothing, false, {turnA}},
        {"a head of another run", "R1", [](const LabelledMeeting& m) { m.label("R2"); }, false, {turnA}},
        {"an unreadable head",
         "R1",
         [](const LabelledMeeting& m) { std::ofstream(SessionPaths::head(m.session()), std::ios::trunc) << "{"; },
         false,
         {turnA}},
        {"another session folder of the same run", "R1", nothing, true, {turnA}},
        {"one turn on the other track", "R1", nothing, false, {turnA, turnS}},
        {"one turn never asked for", "R1", nothing, false, {turnA, TurnRef{"z", 1.0, 3.0}}},
        {"one turn whose end moved", "R1", nothing, false, {turnC, TurnRef{"a", 1.0, 3.0 + 1e-5}}},
    };
    for (const Case& c : cases) {
        for (const bool failing : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (failing ? ", failing fallback" : ""));
            LabelledMeeting meeting(c.headRun);
            LabelledMeeting other;
            Review review;
            review.pass(meeting.session());
            c.after(meeting);
            if (failing) review.fallback->error = AurenError::unavailable("The speaker models are not installed.");
            const fs::path asked = c.otherSession ? other.session() : meeting.session();
            // Stays empty when the call throws, which is what the failing cases expect below.
            std::vector<TurnEmbedding> answer;
            EXPECT_EQ(outcomeOf([&] { answer = review.ask(asked, c.turns); }),
                      failing ? "unavailable: The speaker models are not installed." : "no error");
            EXPECT_EQ(idsOf(answer), failing ? std::vector<std::string>{} : std::vector<std::string>{"fallback"});
            // Exactly one call: a failing fallback is not tried again, and its error reaches the
            // caller unchanged.
            EXPECT_EQ(review.fallback->calls, 1);
        }
    }
}

// A request waits for the pass it found running, whichever way that pass ends. Only a finish
// leaves the embeddings to serve; a clear or a new pass drops them, and the request goes to the
// fallback.
TEST(CachedVoiceSampleExtractorTests, aRequestDuringAPassWaitsForItsEnd) {
    struct Case {
        const char* name;
        std::function<void(MeetingVoiceCache&, std::int64_t, const fs::path&)> end;
        std::vector<std::string> answer;
        int fallbackCalls;
    };
    // In the third case the new pass is never finished, yet the request must return: it waits for
    // the end of the old pass and does not go on to wait for the next.
    const std::vector<Case> cases = {
        {"finished", [](MeetingVoiceCache& cache, std::int64_t epoch, const fs::path&) { cache.finish(epoch); },
         {"a", "c"}, 0},
        {"cleared", [](MeetingVoiceCache& cache, std::int64_t, const fs::path&) { cache.clear(); }, {"fallback"}, 1},
        {"replaced by a new pass",
         [](MeetingVoiceCache& cache, std::int64_t, const fs::path& session) { cache.begin(session, "R1"); },
         {"fallback"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelledMeeting meeting;
        Review review;
        const std::int64_t epoch = review.cache->begin(meeting.session(), "R1");
        std::vector<TurnEmbedding> answer;
        // The answer is written on this thread and read only after the join.
        std::thread asking([&] { answer = review.ask(meeting.session(), {turnA, turnC}); });
        untilWaiting(*review.cache);
        // Stored while the request waits: a request that did not wait would
        // have found nothing and gone to the fallback.
        review.cache->store({voice("a", 1), voice("c", 3)}, {turnA, turnC}, "mic", epoch);
        c.end(*review.cache, epoch, meeting.session());
        asking.join();
        EXPECT_EQ(idsOf(answer), c.answer);
        EXPECT_EQ(review.fallback->calls, c.fallbackCalls);
        EXPECT_EQ(review.cache->waiting(), 0);
    }
}

// A stop ends only the request. The pass goes on computing, the count of waiting callers returns
// to zero, and the fallback is not called for a caller that has given up.
TEST(CachedVoiceSampleExtractorTests, aStopWhileWaitingThrowsCancellationWithoutTheFallback) {
    LabelledMeeting meeting;
    Review review;
    review.pass(meeting.session(), "R1", false);
    std::stop_source stop;
    std::string outcome;
    // outcomeOf runs inside the thread because an exception leaving a std::thread would terminate
    // the process.
    std::thread asking([&] { outcome = outcomeOf([&] { review.ask(meeting.session(), {turnA}, "mic", stop.get_token()); }); });
    untilWaiting(*review.cache);
    stop.request_stop();
    asking.join();
    EXPECT_EQ(outcome, "cancelled");
    EXPECT_EQ(review.fallback->calls, 0);
    EXPECT_TRUE(review.cache->isComputing());
    EXPECT_EQ(review.cache->waiting(), 0);
    // A request already stopped does not wait at all.
    EXPECT_EQ(outcomeOf([&] { review.ask(meeting.session(), {turnA}, "mic", stop.get_token()); }), "cancelled");
}

// Passes replace each other while requests run, so which source answers is left to chance. The
// test checks what must hold either way: an answer is the full cached pair or the fallback's,
// never a part of a pass.
TEST(CachedVoiceSampleExtractorTests, passesBeginStoreAndFinishWhileThreeThreadsAsk) {
    LabelledMeeting meeting;
    Review review;
    constexpr int passes = 150;
    constexpr int requests = 150;
    std::atomic<int> unexpected{0};
    std::atomic<int> served{0};
    {
        // The threads join at the end of this block, before the counters are read and while the
        // review they refer to still exists.
        std::vector<std::jthread> askers;
        for (int i = 0; i < 3; ++i) {
            askers.emplace_back([&] {
                for (int n = 0; n < requests; ++n) {
                    const std::vector<std::string> ids = idsOf(review.ask(meeting.session(), {turnA, turnC}));
                    if (ids == std::vector<std::string>{"a", "c"}) {
                        ++served;
                    } else if (ids != std::vector<std::string>{"fallback"}) {
                        ++unexpected;
                    }
                    // One pass covers a, b, c and s. More than four turns would mean that turns of
                    // an earlier pass had stayed.
                    if (review.cache->coveredTurns() > 4) ++unexpected;
                    (void)review.cache->embeddings("R1", {turnA, turnB});
                }
            });
        }
        std::jthread passing([&] {
            for (int n = 0; n < passes; ++n) review.pass(meeting.session());
        });
    }
    EXPECT_EQ(unexpected, 0);
    // With nothing unexpected, each of the 450 requests was either served or passed on once, so
    // the two counts add up to 3 * 150.
    EXPECT_EQ(served + review.fallback->calls, 3 * requests);
    // The last pass was finished and nothing cleared it, so this request must be served from the
    // cache.
    EXPECT_EQ(idsOf(review.ask(meeting.session(), {turnA, turnC})), (std::vector<std::string>{"a", "c"}));
}

}  // namespace CachedVoiceSampleExtractorTests
}  // namespace auren
