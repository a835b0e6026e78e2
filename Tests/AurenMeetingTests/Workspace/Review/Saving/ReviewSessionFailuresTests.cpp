/*
 * Runs handleFailure on an opened review and checks what it throws, whether it rereads the
 * journal, what it logs and whether the review stays editable. The fixture opens the review first
 * and writes a journal line to disk afterwards, so the loaded snapshot lags behind and a reread
 * shows up as one more edit. Moving the session folder away makes that reread fail. The tests tell
 * apart a cancelled save, a change saved but incomplete, a refusal because the labels are stale,
 * and other refusals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "AurenMeetingTests/Workspace/Review/QueuedReview.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewSessionFailuresTests {

using Operation = ReviewSession::Operation;
using testsupport::QueuedReview;

// Has to equal the editor's wording to the character: the refusal tests show that one changed
// character, or another error kind, keeps the error from being reworded.
const std::string staleSentence = "Speaker labels changed since this view was loaded; reload.";
// Starts with a space because it is appended directly to an error description.
const std::string readOnly = " The review is read-only until they are reread.";

// The journal is still empty when the constructor opens the review, so a line saved later is
// unknown to the session until it rereads.
struct Fixture : QueuedReview {
    Fixture() : QueuedReview({{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"}}) {
        open();
    }
    // Puts the operation into the queue already marked as running, without going through the
    // engine, so a failure can be reported for it while the scripted runner has nothing to do.
    std::shared_ptr<Operation> running() {
        auto operation = Operation::make(Operation::Edit{}, 0, "R1");
        operation->lifecycle = Operation::Lifecycle::running();
        editQueue().operations().push_back(operation);
        return operation;
    }
    // A line saved by the review itself in batch B1, on disk only.
    void saveOwnLine() {
        // The batch id is what a claim takes over: a test that claims this line expects B1 in the
        // operation's batches.
        SpeakerEdit line;
        line.id = "E-own";
        line.baseRunID = "R1";
        line.at = testsupport::labelledSessionMade;
        line.source = "app";
        line.batchID = "B1";
        line.action = SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Ann"}};
        // Written through the store and not through the session, so the loaded snapshot does not
        // change.
        SessionSpeakerStore::appendEdits({line}, state().session, testsupport::testEnv());
    }
    // Makes the session unreadable; the error a read gives then.
    std::exception_ptr breakReads() {
        // Noted before the rename and used by the destructor to put the folder back.
        moved_ = state().session.string() + "-moved";
        std::filesystem::rename(state().session, moved_);
        try {
            // The same read that a reload would make, so the tests can build the expected sentence
            // from this error instead of fixing the platform's wording.
            ReviewReading::load(state().session, std::nullopt, testsupport::testEnv());
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the session still reads";
        return nullptr;
    }
    // The base class and its meeting are destroyed after this body, so the folder is back under
    // its own name by then. The cancelled wait needs the pump that follows to run to its end while
    // session and executor still exist.
    ~Fixture() {
        if (!moved_.empty()) std::filesystem::rename(moved_, state().session);
        // The export wait a partly saved change started ends with the test.
        if (state().exports->timer) state().exports->timer->cancel();
        pump();
    }
    // Runs handleFailure to its end; the sentence of what it threw.
    std::string handled(std::exception_ptr error, std::shared_ptr<Operation> op = nullptr,
                        std::optional<Operation::Claim> matching = std::nullopt, bool refreshSamples = false) {
        // The task runs on the manual main executor, so it advances when the loop below pumps;
        // blocking on it without pumping would never finish. With the default arguments there is
        // no operation and no claim, as for a change nobody in this review asked for.
        const auto running =
            launch(review.main, session->saves().handleFailure({.error = std::move(error),
                                                        .op = std::move(op),
                                                        .refreshSamples = refreshSamples,
                                                        .matching = std::move(matching)}));
        EXPECT_TRUE(testsupport::waitUntil([&] {
            pump();
            return running.isFinished();
        }));
        try {
            // Rethrows what the task ended with. handleFailure is expected to pass an error on in
            // every case tested here, so a normal return is reported as a failure.
            running.get();
        } catch (...) {
            return errorDescription(std::current_exception());
        }
        ADD_FAILURE() << "handleFailure returned";
        return {};
    }
    std::string line(const std::string& rest) { return "Session " + state().snapshot.manifest.id + ": " + rest; }

private:
    // Empty as long as the session folder is in its place.
    std::filesystem::path moved_;
};

// Accepts whatever edits it is shown, so whether a batch is adopted depends on handleFailure and
// not on the claim.
Operation::Claim acceptingAll() {
    return [](const std::vector<SpeakerEdit>&) { return true; };
}

std::exception_ptr failure(AurenError error) { return std::make_exception_ptr(std::move(error)); }

// Compares whole messages of the "review" category. The capture has to exist before the call whose
// lines are looked for.
bool logged(const LogCapture& capture, const std::string& line) {
    const auto lines = capture.messages("review");
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(ReviewSessionFailures, ACancelledSaveIsRethrownWithoutRereadingOrLogging) {
    Fixture fixture;
    // Puts something on disk that a reread would find; without it the empty journal checked below
    // would prove nothing.
    fixture.saveOwnLine();
    const LogCapture capture;
    const auto version = fixture.editQueue().savedVersion();

    // An operation and a claim that accepts everything are passed too, so it is the cancellation
    // alone that keeps the line from being adopted.
    EXPECT_EQ(fixture.handled(std::make_exception_ptr(CancellationError()), fixture.running(), acceptingAll()),
              CancellationError().what());

    EXPECT_EQ(fixture.editQueue().savedVersion(), version) << "nothing adopted";
    EXPECT_TRUE(fixture.state().snapshot.journal.edits.empty());
    EXPECT_TRUE(capture.messages("review").empty());
    EXPECT_FALSE(fixture.state().exports->pending);
}

TEST(ReviewSessionFailures, APartlySavedChangeIsTakenInAsTheOperationsOwnAndCountsAsSaved) {
    Fixture fixture;
    fixture.saveOwnLine();
    const auto op = fixture.running();
    const LogCapture capture;
    const std::string partly = "The change was saved, but the voices could not be updated; Reload tries again.";

    // The error's own sentence comes out unchanged, although the line on disk has been taken in on
    // the way.
    EXPECT_EQ(fixture.handled(failure(AurenError::incomplete(partly)), op, acceptingAll()), partly);

    EXPECT_EQ(op->batches, (std::vector<std::string>{"B1"})) << "its batch claimed";
    EXPECT_EQ(fixture.state().snapshot.journal.edits.size(), 1u);
    // The one edit on disk is claimed through batch B1, so the reread does not count as an outside
    // change. Compare the refusal without a claim, where the same line moves this version.
    EXPECT_EQ(fixture.editQueue().externalVersion(), 0) << "not a change made elsewhere";
    EXPECT_FALSE(fixture.state().reloadProblem);
    EXPECT_TRUE(fixture.state().lastSavedAt);
    EXPECT_TRUE(fixture.state().exports->pending);
    // The timer is still set after the pumping in handled(), so the rewrite is owed but not done;
    // the fixture's destructor cancels it.
    EXPECT_TRUE(fixture.state().exports->timer) << "the rewrite waits";
    EXPECT_TRUE(logged(capture, fixture.line("a change was saved, then failed (incomplete)")));
}

TEST(ReviewSessionFailures, APartlySavedChangeThatCannotBeRereadHoldsTheReviewReadOnly) {
    Fixture fixture;
    // Queued before the folder moves; no journal line is saved here, since the reread fails before
    // it could find one.
    const auto op = fixture.running();
    const auto unread = fixture.breakReads();
    const std::string partly = "The change was saved, but the people could not be updated; Reload tries again.";

    EXPECT_EQ(fixture.handled(failure(AurenError::incomplete(partly)), op, acceptingAll()), partly);

    EXPECT_EQ(fixture.state().reloadProblem,
              "The change was saved, but the window could not reread the speaker labels: " +
                  errorDescription(unread) + readOnly);
    // The batch is unknown without a reread, so the operation keeps the claim it was given, one
    // here, to be matched later.
    EXPECT_TRUE(op->savedUnreloaded) << "a later reread finds its batch";
    EXPECT_EQ(op->claims.size(), 1u);
    // The change did reach the disk, so the time of saving and the pending export are set even
    // though the labels could not be reread.
    EXPECT_TRUE(fixture.state().lastSavedAt);
    EXPECT_TRUE(fixture.state().exports->pending);
}

TEST(ReviewSessionFailures, ARefusalIsRereadAsAChangeElsewhereAndOnlyTheExactStaleSentenceIsReworded) {
    struct Case {
        const char* what;
        AurenError error;
        bool stale;
    };
    // The first and third rows carry the same sentence under different kinds, and the first and
    // second the same kind with different sentences: it takes both to count as stale.
    const std::vector<Case> cases{
        {"the editor's stale sentence", AurenError::unavailable(staleSentence), true},
        {"one character off", AurenError::unavailable("Speaker labels changed since this view was loaded; reload!"),
         false},
        {"the sentence as another case", AurenError::invalidInput(staleSentence), false},
        {"another refusal", AurenError::invalidInput("That speaker is not shown any more."), false},
    };
    for (const auto& c : cases) {
        // A fresh review for each row, so versions, journal and log lines of one refusal can't
        // satisfy the checks of the next.
        Fixture fixture;
        fixture.saveOwnLine();
        const LogCapture capture;

        // No operation or claim is passed, so the line on disk is taken for somebody else's
        // although it came from saveOwnLine().
        const std::string thrown = fixture.handled(failure(c.error));

        EXPECT_EQ(thrown, c.stale ? std::string(ReviewSession::changedElsewhere) : std::string(c.error.what()))
            << c.what;
        EXPECT_EQ(fixture.state().snapshot.journal.edits.size(), 1u) << c.what;
        // Equal versions mean that the newest state taken in is the outside change.
        EXPECT_EQ(fixture.editQueue().externalVersion(), fixture.editQueue().savedVersion()) << "changed elsewhere: " << c.what;
        EXPECT_FALSE(fixture.state().reloadProblem) << c.what;
        EXPECT_TRUE(logged(capture, fixture.line(std::string("a change was refused (") +
                                                 AurenError::caseName(c.error.kind()) + "); reloading")))
            << c.what;
        EXPECT_FALSE(fixture.state().lastSavedAt) << c.what;
    }
}

TEST(ReviewSessionFailures, ARefusalThatCannotBeRereadSaysWhyOrLeavesTheOldLabelsEditable) {
    struct Case {
        const char* what;
        AurenError error;
        bool stale;
    };
    const std::vector<Case> cases{
        {"a stale refusal", AurenError::unavailable(staleSentence), true},
        {"another refusal", AurenError::invalidInput("That speaker is not shown any more."), false},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        const auto version = fixture.editQueue().savedVersion();
        const auto unread = fixture.breakReads();
        // Started after breakReads(), so it holds what handleFailure logs and nothing from the
        // failed trial read.
        const LogCapture capture;

        // This time an operation and a claim are given, to show that a refusal does not leave a
        // claim behind as an incomplete save does.
        const std::string thrown = fixture.handled(failure(c.error), fixture.running(), acceptingAll());

        EXPECT_EQ(thrown, c.stale ? std::string(ReviewSession::changedElsewhere) : std::string(c.error.what()))
            << c.what;
        EXPECT_EQ(fixture.editQueue().savedVersion(), version) << c.what;
        const auto notReread = fixture.line("labels not reread after a refusal (" +
                                            ProcessSpawner::logCategory(unread) + ")");
        // A stale refusal proves the shown labels outdated, so a failed reread blocks editing and
        // gives its reason in the window. Other refusals say nothing about the labels, so the
        // failed reread goes to the log and editing goes on.
        if (c.stale) {
            EXPECT_EQ(fixture.state().reloadProblem,
                      "The speaker labels changed outside this window, and the window could not reread them: " +
                          errorDescription(unread) + readOnly)
                << c.what;
            EXPECT_FALSE(fixture.editQueue().operations().front()->savedUnreloaded) << "no claim is kept: " << c.what;
            EXPECT_FALSE(logged(capture, notReread)) << c.what;
        } else {
            EXPECT_FALSE(fixture.state().reloadProblem) << "still editable: " << c.what;
            EXPECT_TRUE(logged(capture, notReread)) << c.what;
        }
    }
}

}  // namespace ReviewSessionFailuresTests
}  // namespace auren
