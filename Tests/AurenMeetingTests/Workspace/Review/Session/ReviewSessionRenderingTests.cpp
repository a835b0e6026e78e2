/*
 * Covers rendering a review's transcript to text and rereading the review from its folder. Both
 * put an operation into the edit queue, so they take their turn behind earlier edits, and the
 * scripted engine records the order and can hold or fail an operation. They differ in what the
 * caller learns: render rethrows a failure, reload ends quietly. The tests launch the coroutine,
 * drive the main executor by hand and look at the queue between the steps.
 */
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/SpokenReview.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace ReviewSessionRenderingTests {

using Operation = ReviewSession::Operation;
using testsupport::errorOf;
using testsupport::SpokenReview;
using testsupport::SpokenTurn;
using testsupport::waitUntil;

std::vector<SpokenTurn> twoSpeakers() {
    return {{.id = "T1", .start = 0, .end = 3, .speakerID = "S1", .words = "one two three"},
            {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "four five six"}};
}

SpeakerEditAction rename(std::string speakerID, std::string name) {
    return {SpeakerEditAction::Rename{std::move(speakerID), std::move(name)}};
}

// A review whose main executor sends offloaded work to its own pool.
struct RenderedReview {
    // Declared before the review so that it is constructed first and destroyed last, after the
    // executor that uses it.
    WorkerPool workers{2, "review-render"};
    SpokenReview review{twoSpeakers()};
    // Has to happen before open is called on the review, so that the session is built on this
    // executor and not on the one it replaces.
    RenderedReview() { review.main = std::make_shared<ManualExecutor>(workers); }

    template <class T>
    bool finish(const LaunchedTask<T>& task) {
        // Part of the rendering runs on a worker, so running the executor once may come too early.
        // It is run again at each poll until the task is finished.
        return waitUntil([&] {
            review.main->runUntilIdle();
            return task.isFinished();
        });
    }
};

TEST(ReviewSessionRendering, RendersTheFolderAfterTheEditsQueuedBeforeIt) {
    // The store decides whether recognised voices may name speakers, so the text is compared with
    // one and without one.
    for (const bool people : {true, false}) {
        SCOPED_TRACE(people ? "with a people store" : "without a people store");
        RenderedReview rendered;
        SpokenReview& review = rendered.review;
        review.remember({{"P1", "Ann"}});
        ReviewSession& session = review.open(people);
        // Set before the edit is launched, so the engine stops inside that edit and the rendering
        // has something to queue behind.
        review.engine->holdNext = true;
        const auto editing = launch(review.main, session.speakerEdits().apply({rename("S1", "Cy")}));
        review.main->runUntilIdle();
        ASSERT_TRUE(review.engine->isHolding());

        const auto rendering = launch(review.main, session.render(ExportFormat::md));
        review.main->runUntilIdle();
        EXPECT_FALSE(rendering.isFinished()) << "waits for the edit";
        // An operation stays in the queue while it runs, so the held edit is entry 0 and the
        // rendering's export is entry 1.
        ASSERT_EQ(session.editQueue().operations().size(), 2u);
        EXPECT_TRUE(std::holds_alternative<Operation::Exports>(session.editQueue().operations()[1]->kind));
        // An export changes no labels, so it has nothing to show ahead of its completion.
        EXPECT_TRUE(session.editQueue().operations()[1]->optimistic.empty());

        review.engine->release();
        ASSERT_TRUE(rendered.finish(rendering));
        ASSERT_EQ(review.engine->ran.size(), 2u);
        // The order in which the engine ran them shows that the files were written with the edit
        // already applied.
        EXPECT_TRUE(std::holds_alternative<Operation::Edit>(review.engine->ran[0]->kind));
        EXPECT_TRUE(std::holds_alternative<Operation::Exports>(review.engine->ran[1]->kind));
        EXPECT_FALSE(errorOf([&] { editing.get(); }));

        const std::filesystem::path folder = review.meeting().session();
        // Without a store recognition counts as allowed, the same rule that loading a review
        // follows. With one, the store's own setting decides.
        const bool recognition = !session.state().profiles ||
                                 VoiceProfileService::recognitionAllowed(*session.state().profiles);
        const std::string expected =
            SessionExports::renderChecked(ExportFormat::md, folder, session.state().profileNames, recognition,
                                          {.summaries = {}, .env = testsupport::testEnv()}).data;
        // Rules out that the comparison below succeeds with two empty texts.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(rendering.get(), expected);
    }
}

TEST(ReviewSessionRendering, RenderRefusesAClosedReviewAndRethrowsTheExportsError) {
    RenderedReview rendered;
    SpokenReview& review = rendered.review;
    ReviewSession& session = review.open();
    // Makes the export operation fail, so the rendering has no files it could rely on and must
    // pass this error on.
    review.engine->outcomes.push_back(std::make_exception_ptr(AurenError::io("The transcript files were not written.")));
    const auto failing = launch(review.main, session.render(ExportFormat::txt));
    ASSERT_TRUE(rendered.finish(failing));
    auto error = errorOf([&] { failing.get(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()), "The transcript files were not written.");

    // Once the queue is closed, a rendering is refused before it gets an operation. The count at
    // the end stays at 1, which is the failed export from above.
    session.editQueue().close();
    const auto closed = launch(review.main, session.render(ExportFormat::md));
    ASSERT_TRUE(rendered.finish(closed));
    error = errorOf([&] { closed.get(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::unavailable);
    EXPECT_EQ(std::string(error->what()), "The review window is closed.");
    EXPECT_EQ(review.engine->ran.size(), 1u) << "nothing queued once closed";
}

TEST(ReviewSessionRendering, ReloadQueuesOneRereadAndNeverThrows) {
    SpokenReview review(twoSpeakers());
    ReviewSession& session = review.open();
    review.engine->outcomes.push_back(std::make_exception_ptr(AurenError::io("The labels could not be read.")));
    const auto failing = launch(review.main, session.reload());
    review.main->runUntilIdle();
    ASSERT_TRUE(failing.isFinished());
    // The engine did run the reread and it failed, as the next checks confirm, so a quiet end here
    // means the error was swallowed.
    EXPECT_FALSE(errorOf([&] { failing.get(); })) << "a failed reread is not reported";
    ASSERT_EQ(review.engine->ran.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Operation::Reload>(review.engine->ran[0]->kind));
    EXPECT_TRUE(review.engine->ran[0]->optimistic.empty());

    session.editQueue().close();
    const auto closed = launch(review.main, session.reload());
    review.main->runUntilIdle();
    ASSERT_TRUE(closed.isFinished());
    // Unlike render, which throws on a closed review, a reload just ends.
    EXPECT_FALSE(errorOf([&] { closed.get(); }));
    EXPECT_EQ(review.engine->ran.size(), 1u) << "nothing queued on a closed review";
}

// Word-check reads that each wait until the test opens their gate.
struct GatedReads {
    // One resolver for each read that has begun, oldest first. The size therefore tells how many
    // reads were started, and an index picks the one to let go.
    std::vector<Resolver<void>> gates;

    static Task<ReviewWordChecks> read(Pending<void> gate) {
        // The error comes after the wait, so a read stays running until its gate is resolved and
        // then ends in failure. The gate is passed by value and lives in the coroutine's frame.
        co_await std::move(gate);
        throw AurenError::io("The words could not be read.");
    }
    ReviewSession::WordChecksReader reader() {
        // Captures this, so the reader must not be called once the GatedReads object is gone.
        return [this](SpeakerSessionSnapshot, std::filesystem::path) {
            auto made = makePending<void>();
            gates.push_back(std::move(made.first));
            return read(std::move(made.second));
        };
    }
};

TEST(ReviewSessionRendering, ReloadAwaitsTheRunningWordCheckReadAndTheNewerOneItStarts) {
    SpokenReview review(twoSpeakers());
    GatedReads reads;
    // Set before open, because the session takes its reader from the fixture when it is opened.
    review.wordChecksReader = reads.reader();
    ReviewSession& session = review.open();
    // Starts a read that stops at gate 0, so one is already running when the reload comes in.
    session.wordCheckRefresh().read();
    review.main->runUntilIdle();
    ASSERT_EQ(reads.gates.size(), 1u);

    const auto reloading = launch(review.main, session.reload());
    review.main->runUntilIdle();
    // The reload's own operation is already through the engine. What still holds the task back is
    // the word-check read.
    ASSERT_EQ(review.engine->ran.size(), 1u);
    EXPECT_FALSE(reloading.isFinished()) << "the read of before the reload still runs";

    session.wordCheckRefresh().read();  // asked again meanwhile: one more read follows
    reads.gates[0].resolve();
    review.main->runUntilIdle();
    // The first read ended with an error, and the request made meanwhile still led to one more
    // read. The reload has to wait for that one too, or it would end with a read still running.
    ASSERT_EQ(reads.gates.size(), 2u);
    EXPECT_FALSE(reloading.isFinished()) << "the newer read still runs";

    reads.gates[1].resolve();
    review.main->runUntilIdle();
    ASSERT_TRUE(reloading.isFinished());
    // Both reads threw, and neither error comes out of the reload.
    EXPECT_FALSE(errorOf([&] { reloading.get(); }));
    EXPECT_FALSE(session.wordCheckReads().read());
}

}  // namespace ReviewSessionRenderingTests
}  // namespace auren
