/*
 * Exercises how a review session reads, keeps and drops the checks that decide whether words can
 * be edited. A refresh drops the current checks and asks a reader for new ones; the answer comes
 * back through the main executor and is taken over only if it still fits the snapshot shown. Most
 * tests use a scripted reader whose answers they resolve or fail by hand, so they choose what
 * changes while a read is open. The last two run the session's own reader on a worker pool
 * instead. Nothing moves until the manual main executor is run, so the tests pump it between the
 * steps they compare.
 */
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/ScriptedReviewEngine.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewSessionWordChecksTests {

using Checks = ReviewSession::WordChecks;
using testsupport::cliEdit;
using testsupport::labelledSessionMade;
using testsupport::LabelledSession;
using testsupport::ScriptedReviewEngine;
using testsupport::waitUntil;

// Taking the pending answer by value moves it into the coroutine frame, where it lives until the
// test resolves it; the caller's own object is gone by then.
Task<Checks> awaiting(Pending<Checks> pending) { co_return co_await std::move(pending); }

// A reader whose reads end when the test says: each call is remembered
// with the snapshot it was given, and its answer is left to the test.
struct ScriptedReader {
    // Both lists grow together, one entry per call, so the snapshot at an index and the resolver
    // at that index belong to the same read.
    std::vector<SpeakerSessionSnapshot> asked;
    std::vector<Resolver<Checks>> answers;

    // The returned function keeps a pointer to this object, so the reader must stay where it is
    // for as long as the session may call it.
    ReviewSession::WordChecksReader reader() {
        return [this](SpeakerSessionSnapshot snapshot, std::filesystem::path) {
            asked.push_back(std::move(snapshot));
            auto made = makePending<Checks>();
            answers.push_back(std::move(made.first));
            return awaiting(std::move(made.second));
        };
    }
};

// Checks of `snapshot` saying its segment ids repeat, so that they show in
// wordEditingBlocked once taken over.
Checks repeating(const SpeakerSessionSnapshot& snapshot) {
    // The key comes from the given snapshot, so these checks count as ready only while the session
    // shows a snapshot with the same key. Building them before or after a journaled edit is how
    // the tests choose between an outdated and a current answer.
    return {.key = Checks::keyOf(snapshot), .repeatedIDs = true};
}

constexpr const char* repeatedText = "That segment's word positions cannot be edited safely.";

// The meeting labelled S1, S2, S1 on R1 opened with the checks its opening
// read, the scripted engine and reader, on a manual main executor.
struct Review {
    LabelledSession meeting;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    ScriptedReader reading;
    // Declared after the reader it points into, and therefore destroyed before it.
    std::shared_ptr<ReviewSession> session;
    int changes = 0;

    Review() {
        meeting.label({"S1", "S2", "S1"});
        meeting.close();
        auto loaded = ReviewReading::load(meeting.session(), std::nullopt, testsupport::testEnv());
        // Built before the loaded reading is moved into the session below, since it needs that
        // reading's snapshot.
        Checks opened = repeating(loaded.snapshot);
        session = ReviewSession::make({.main = main,
                                       .engine = ScriptedReviewEngine::make(),
                                       .timer = std::make_shared<ManualTimer>(),
                                       .session = meeting.session(),
                                       .wordChecksReader = reading.reader(),
                                       .env = SystemEnv::host()},
                                      std::move(loaded), std::move(opened));
        // Set once the session exists, so the count covers what happens after opening.
        session->setOnChange([this] { ++changes; });
    }
    ReviewSession::State& state() { return session->state(); }
    ReviewEditQueue& editQueue() { return session->editQueue(); }
    // One more journaled speaker edit in the snapshot shown.
    void journalOneMore() {
        // The edit goes straight into the snapshot in memory. It makes the snapshot's key differ
        // from the one the opening checks carry, and no refresh is requested by it.
        const SpeakerEditAction action{SpeakerEditAction::Rename{"S1", "Ada"}};
        state().snapshot.journal.edits.push_back(cliEdit("E9", action, labelledSessionMade));
    }
    // Ends the numbered read and then runs the main executor, so whatever follows from the answer,
    // a follow-up read included, has happened on return. The assertion leaves just this helper
    // when the read was not asked for; the calling test goes on.
    void answer(std::size_t read, Checks checks) {
        ASSERT_LT(read, reading.answers.size());
        reading.answers[read].resolve(std::move(checks));
        main->runUntilIdle();
    }
};

TEST(ReviewSessionWordChecks, OpeningChecksAreReadyUntilTheSnapshotKeyChanges) {
    Review review;
    EXPECT_EQ(review.session->editability().wordEditingBlocked(), repeatedText);
    review.journalOneMore();
    EXPECT_EQ(review.session->editability().wordEditingBlocked(), std::nullopt) << "read for another key";
    EXPECT_TRUE(review.session->wordCheckReads().checks()) << "kept, only not ready";
    EXPECT_TRUE(review.reading.asked.empty()) << "no read without a refresh";
}

TEST(ReviewSessionWordChecks, RequestsDuringAReadMakeExactlyOneMoreReadOfTheSnapshotOfThen) {
    Review review;
    auto& state = review.state();
    // Stored under the opening checks, so that the end of the test can show it does not outlive
    // them.
    review.session->wordCheckReads().remember("seg-1 0 1", "An earlier answer.");

    review.session->wordCheckRefresh().read();
    EXPECT_FALSE(review.session->wordCheckReads().checks()) << "dropped at once";
    EXPECT_TRUE(review.session->wordCheckReads().read());
    // The first refresh of a session opened with checks brings the count to 2; the follow-up read
    // below makes it 3.
    EXPECT_EQ(review.session->wordCheckReads().reads(), 2);
    review.main->runUntilIdle();
    ASSERT_EQ(review.reading.asked.size(), 1U);
    // Taken before the next edit is journaled, so it carries the key of the snapshot the first
    // read was given.
    const Checks first = repeating(state.snapshot);

    review.journalOneMore();
    // All three requests arrive while the first read is open. They leave one stale mark rather
    // than a queue, which is why a single read follows.
    for (int request = 0; request < 3; ++request) review.session->wordCheckRefresh().read();
    EXPECT_TRUE(review.session->wordCheckReads().stale());
    EXPECT_EQ(review.session->wordCheckReads().reads(), 2) << "none started while one runs";
    review.main->runUntilIdle();
    EXPECT_EQ(review.reading.asked.size(), 1U);

    review.answer(0, first);
    EXPECT_FALSE(review.session->wordCheckReads().checks()) << "a stale read's result is dropped";
    EXPECT_EQ(review.changes, 0);
    // The second read starts within the same run of the executor that dropped the first result; no
    // further request is made for it.
    ASSERT_EQ(review.reading.asked.size(), 2U) << "exactly one more read";
    EXPECT_EQ(review.session->wordCheckReads().reads(), 3);
    EXPECT_FALSE(review.session->wordCheckReads().stale());
    EXPECT_EQ(Checks::keyOf(review.reading.asked[1]), Checks::keyOf(state.snapshot)) << "of the snapshot of now";

    review.answer(1, repeating(state.snapshot));
    ASSERT_TRUE(review.session->wordCheckReads().checks());
    EXPECT_EQ(review.session->editability().wordEditingBlocked(), repeatedText);
    EXPECT_TRUE(review.session->wordCheckReads().answers().empty()) << "answers of the checks before are forgotten";
    EXPECT_EQ(review.changes, 1);
    EXPECT_FALSE(review.session->wordCheckReads().read());
    // Another run shows that the stale mark was used up: the number of reads asked for stays at 2.
    review.main->runUntilIdle();
    EXPECT_EQ(review.reading.asked.size(), 2U);
}

// Each case lets one read start and changes the session before the answer comes. With only a
// journaled edit the key no longer matches; with only a close the key still matches but the queue
// is closed; with both, a second request has also marked the read stale, and the close must still
// keep the follow-up from starting.
TEST(ReviewSessionWordChecks, AReadThatEndsTooLateIsDropped) {
    struct Case {
        const char* name;
        bool closes;
        bool journals;
    };
    for (const Case& c : std::vector<Case>{{"a new journaled edit", false, true},
                                           {"the window closed", true, false},
                                           {"the window closed while stale", true, true}}) {
        Review review;
        auto& state = review.state();
        review.session->wordCheckRefresh().read();
        review.main->runUntilIdle();
        const Checks read = repeating(state.snapshot);
        // Remembered after the read began, so finding it at the end shows that a dropped result
        // leaves the answers alone.
        review.session->wordCheckReads().remember("seg-1 0 1", "An earlier answer.");
        if (c.journals) review.journalOneMore();
        // The request has to come before the close, while the first read is open, to leave the
        // session stale at closing.
        if (c.journals && c.closes) review.session->wordCheckRefresh().read();
        if (c.closes) review.editQueue().close();

        review.answer(0, read);
        EXPECT_FALSE(review.session->wordCheckReads().checks()) << c.name;
        EXPECT_FALSE(review.session->wordCheckReads().read()) << c.name;
        EXPECT_EQ(review.session->wordCheckReads().answers().size(), 1U) << c.name;
        EXPECT_EQ(review.changes, 0) << c.name;
        EXPECT_EQ(review.reading.asked.size(), 1U) << c.name << ": no read follows";
    }
}

TEST(ReviewSessionWordChecks, AFailedReadLeavesNoChecksAndTheBaseCountsAsReadable) {
    Review review;
    auto& state = review.state();
    // Set before the key is taken, so that the checks are keyed to the snapshot as it stays for
    // the rest of the test.
    state.snapshot.transcript.fixedFrom = "TR0";
    review.session->wordCheckReads().take(Checks{.key = Checks::keyOf(state.snapshot), .baseUnreadable = true});
    EXPECT_EQ(review.session->editability().wordEditingBlocked(), ReviewSession::baseUnreadable.message());

    review.session->wordCheckRefresh().read();
    review.main->runUntilIdle();
    // The helper for answers can only resolve, so the failure is put in directly and the executor
    // run by hand.
    review.reading.answers[0].fail(std::make_exception_ptr(AurenError::io("The disk is gone.")));
    review.main->runUntilIdle();
    EXPECT_FALSE(review.session->wordCheckReads().checks());
    EXPECT_FALSE(review.session->wordCheckReads().read());
    EXPECT_EQ(review.changes, 0);
    // Without checks there is nothing to say the base is unreadable, so a failed read opens word
    // editing instead of blocking it.
    EXPECT_EQ(review.session->editability().wordEditingBlocked(), std::nullopt);
    EXPECT_TRUE(review.session->editability().canEditWords());

    review.session->wordCheckRefresh().read();
    review.main->runUntilIdle();
    review.answer(1, Checks{.key = Checks::keyOf(state.snapshot), .baseUnreadable = true});
    EXPECT_EQ(review.session->editability().wordEditingBlocked(), ReviewSession::baseUnreadable.message())
        << "a later read counts";
}

TEST(ReviewSessionWordChecks, AnOpenReadDoesNotKeepTheSessionAlive) {
    Review review;
    review.session->wordCheckRefresh().read();
    review.main->runUntilIdle();
    const std::weak_ptr<ReviewSession> weak = review.session;
    // Computed before the reset, because the state is reached through the session pointer.
    const Checks read = repeating(review.state().snapshot);
    review.session.reset();
    // The test held the one owning pointer left, so expiry here shows that the open read holds
    // none. The answer below then arrives with no session to take it.
    EXPECT_TRUE(weak.expired());
    review.answer(0, read);
    EXPECT_EQ(review.changes, 0);
}

// The meeting opened with the reader every review uses unless given
// another, on a manual main executor whose off-thread work runs on a pool.
struct PooledReview {
    LabelledSession meeting;
    // Stands before the executor, which is built from it; members are built in the order they are
    // declared.
    WorkerPool workers{2, "review-checks"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<ReviewSession> session;
    int changes = 0;

    PooledReview() {
        meeting.label({"S1", "S2", "S1"});
        // This single journaled rename is what the 1 at the end of the expected key below stands
        // for.
        meeting.journal({SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Ada"}}});
        meeting.close();
        session = ReviewSession::make({.main = main,
                                       .engine = ScriptedReviewEngine::make(),
                                       .timer = std::make_shared<ManualTimer>(),
                                       .session = meeting.session(),
                                       .env = SystemEnv::host()},
                                      ReviewReading::load(meeting.session(), std::nullopt, testsupport::testEnv()));
        session->setOnChange([this] { ++changes; });
    }
    // Runs before the members are destroyed, so work still queued on the main executor finds the
    // session and the pool alive.
    ~PooledReview() { main->runUntilIdle(); }
    // The checks are read on another thread but handed over on the main executor, so waiting alone
    // would never finish: every poll also runs that executor.
    bool readEnded() {
        return waitUntil([&] {
            main->runUntilIdle();
            return !session->wordCheckReads().read();
        });
    }
};

TEST(ReviewSessionWordChecks, TheUsualReaderReadsOnAWorkerAndTheSessionTakesTheChecksOver) {
    PooledReview review;
    review.session->wordCheckRefresh().read();
    ASSERT_TRUE(review.readEnded());
    ASSERT_TRUE(review.session->wordCheckReads().checks());
    // The literal is split before the 1 because a hexadecimal escape takes every hex digit after
    // it: written together, \x1F1 would be one escape and not a separator followed by a 1.
    EXPECT_EQ(*review.session->wordCheckReads().checks(), (Checks{.key = std::string("TR1\x1FR1\x1F") + "1"}));
    EXPECT_EQ(review.changes, 1);
}

TEST(ReviewSessionWordChecks, ACancelledReadLeavesNoChecks) {
    PooledReview review;
    review.session->wordCheckRefresh().read();
    // Cancelled before the test has run the main executor, so the read has had no chance to hand
    // its checks over.
    review.session->wordCheckReads().cancelRead();
    ASSERT_TRUE(review.readEnded());
    EXPECT_FALSE(review.session->wordCheckReads().checks());
    EXPECT_EQ(review.changes, 0);
}

}  // namespace ReviewSessionWordChecksTests
}  // namespace auren
