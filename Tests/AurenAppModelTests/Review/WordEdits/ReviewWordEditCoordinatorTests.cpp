/*
 * Runs the coordinator of word edits against a fake window and fake saves, and checks what happens
 * to edits that are pending, refused or failed when the window is asked to close. Edits are
 * tracked with a queue function that starts the save; the test then finishes or fails each save
 * and pumps the main executor to let the coordinator react. An edit that could not be saved is
 * reopened in the field, listed as unsaved or shown as a problem. Closing waits for pending saves
 * first, then for the text of an open field. The gate that guards closing is also tested alone.
 */
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"

namespace auren {
namespace ReviewWordEditCoordinatorTests {

using Saved = std::optional<ReviewWordEdit>;

// The index serves as the start time in seconds, and the word reference is left empty because the
// saves here are fakes that look up no transcript.
ReviewWord word(int index, const std::string& text) {
    return ReviewWord(WordRef{}, text, index * 1.0, std::nullopt, false, text);
}

// The revision is fixed, so two edits built from the same texts compare equal, which a test below
// relies on.
TypedWordEdit typedOver(const std::string& shown, const std::string& typed) {
    return TypedWordEdit{{word(0, shown)}, typed, ReviewRevision{.moves = 1, .wordsEpoch = 0}};
}

// A session's word saves, each finished or failed when the test says; the
// order of the saves it was asked for is in `log`.
class FakeSaves {
public:
    // A save has two separate signals: `committed` says the change is stored, the resolver ends
    // the wait. Keeping both lets a test fail a save after its commit.
    struct Save {
        Resolver<Saved> resolver;
        ReviewWordEditWait::Committed committed;
    };
    std::deque<Save> saves;
    std::vector<std::string> log;

    // Queues a save that waits for the test.
    ReviewWordEditCoordinator::Queue queue(std::string name) {
        // The closure refers to this object, so the saves must outlive the queues made from them.
        // The name is logged when the save is asked for, not when it ends.
        return [this, name](ReviewWordEditWait::Committed committed) -> std::optional<ReviewWordEditWait::Waiter> {
            log.push_back("queued " + name);
            auto [resolver, pending] = makePending<Saved>();
            saves.push_back(Save{resolver, std::move(committed)});
            // Awaiting moves the pending value out, so a waiter can be used once. The shared
            // pointer lets a closure that is itself constant give it up.
            auto shared = std::make_shared<Pending<Saved>>(std::move(pending));
            return [shared]() -> Task<Saved> { co_return co_await std::move(*shared); };
        };
    }
    // A queue the session refuses with `message`.
    static ReviewWordEditCoordinator::Queue refusing(std::string message) {
        // The error is thrown by the queue call itself, before any waiter exists, which is a
        // different path from a save that starts and then fails.
        return [message](ReviewWordEditWait::Committed) -> std::optional<ReviewWordEditWait::Waiter> {
            throw AurenError::invalidInput(message);
        };
    }
    void finish(std::size_t index) {
        // The commit is reported before the result, the order a successful save follows here.
        saves.at(index).committed(ReviewWordEdit{.heard = "heard", .meant = "meant"});
        saves.at(index).resolver.resolve(ReviewWordEdit{.heard = "heard", .meant = "meant"});
    }
    void fail(std::size_t index, const std::string& message, bool committedFirst = false) {
        // With `committedFirst` the words are already stored when the error arrives, so the edit
        // must not be offered again as unsaved.
        if (committedFirst) saves.at(index).committed(ReviewWordEdit{.heard = "heard", .meant = "meant"});
        saves.at(index).resolver.fail(std::make_exception_ptr(AurenError::invalidInput(message)));
    }
};

// The review window as the coordinator sees it: a turn list whose field
// reopens only in word-editing mode with no field open.
class FakeHost : public ReviewWordEditHost {
public:
    bool isClosing = false;
    bool joins = false;
    bool editing = false;
    bool fieldOpen = false;
    std::optional<TypedWordEdit> openEdit;
    std::optional<std::string> problem;
    std::optional<std::string> notice;
    std::vector<std::string> calls;
    std::vector<std::pair<TypedWordEdit, std::string>> reopened;
    // What saving the taken typed edit does: none finishes, a text fails.
    std::optional<std::string> typedSaveFails;
    std::vector<std::string>* log = nullptr;

    bool closing() const override { return isClosing; }
    bool holdsJoins() const override { return joins; }
    std::optional<TypedWordEdit> takeOpenWordEdit() override {
        // Moving from an optional leaves it holding a moved-from value, so it is reset; otherwise
        // a second take would return an edit again.
        std::optional<TypedWordEdit> taken = std::move(openEdit);
        openEdit.reset();
        return taken;
    }
    void closeWindow() override { calls.push_back("closeWindow"); }
    void refresh() override { calls.push_back("refresh"); }
    void refreshFooter() override { calls.push_back("refreshFooter"); }
    void refreshToolbar() override { calls.push_back("refreshToolbar"); }
    // A coroutine, so the error thrown inside becomes the task's failure and reaches whoever
    // awaits it. The commit callback is never called, so a failure here always counts as not
    // saved.
    Task<void> saveTypedEdit(TypedWordEdit edit, ReviewWordEditWait::Committed) override {
        if (log) log->push_back("typed " + edit.text);
        if (typedSaveFails) throw AurenError::invalidInput(*typedSaveFails);
        co_return;
    }
    void dropJoins() override {
        calls.push_back("dropJoins");
        // Cleared as the real drop would do, so later failures find no joins to drop.
        joins = false;
    }
    void setProblem(std::optional<std::string> text) override { problem = std::move(text); }
    void setNotice(std::optional<std::string> text) override { notice = std::move(text); }
    void closeRefused() override { calls.push_back("closeRefused"); }
    bool editingWords() const override { return editing; }
    void startEditingWords() override {
        calls.push_back("startEditingWords");
        editing = true;
    }
    bool reopenWordEdit(const TypedWordEdit& edit, const std::string& message) override {
        // The false answer matters: it tells the coordinator that the field did not take the edit,
        // which then has to be kept elsewhere. One reopened edit occupies the field until the test
        // frees it.
        if (!editing || fieldOpen) return false;
        fieldOpen = true;
        reopened.emplace_back(edit, message);
        return true;
    }
    bool called(const std::string& name) const { return std::find(calls.begin(), calls.end(), name) != calls.end(); }
};

// The parts of one coordinator test. The coordinator is declared last because it is made from the
// host and the executor, and so it is also let go before the fake saves.
struct Rig {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    FakeSaves saves;
    std::shared_ptr<ReviewWordEditCoordinator> coordinator = ReviewWordEditCoordinator::make(host, main);

    // The host writes its typed saves to the same log as the fakes, which makes the order between
    // queued edits and the open field visible.
    Rig() { host->log = &saves.log; }
    void typed(const std::string& shown, const std::string& text, ReviewWordEditCoordinator::Queue queue) {
        const TypedWordEdit edit = typedOver(shown, text);
        coordinator->track({.words = edit.words, .text = edit.text, .seen = edit.seen, .queue = std::move(queue)});
    }
    void restore(const std::string& segmentID, ReviewWordEditCoordinator::Queue queue) {
        // A restore carries no words and no text, just the segment to bring back. Its failure has
        // nothing typed to reopen or list.
        coordinator->track({.words = {}, .text = "", .seen = {}, .restoring = segmentID, .queue = std::move(queue)});
    }
    // No pool is behind this executor, so what is posted waits until a test calls this. States
    // between two steps can therefore be checked exactly.
    void run() { main->runUntilIdle(); }
};

const std::string refusedNotice =
    "Some words you edited were not saved. Edit them again or dismiss each one, then close the window.";

TEST(ReviewWordEditCoordinator, NothingToSaveClosesAtOnceAndChangesNothing) {
    Rig rig;
    EXPECT_TRUE(rig.coordinator->shouldClose());
    EXPECT_FALSE(rig.coordinator->closeGate().saving());
    EXPECT_TRUE(rig.host->calls.empty());
    // No task was posted either, so an immediate close leaves nothing running behind it.
    EXPECT_EQ(rig.main->pendingCount(), 0u);
}

TEST(ReviewWordEditCoordinator, AChangedOpenFieldIsSavedAfterThePendingEditsAndThenTheWindowCloses) {
    Rig rig;
    rig.typed("cat", "dog", rig.saves.queue("first"));
    // This text is still in the field and was never tracked, so the coordinator has to take it
    // from the host when the close begins.
    rig.host->openEdit = typedOver("bird", "bard");

    EXPECT_FALSE(rig.coordinator->shouldClose());
    EXPECT_TRUE(rig.coordinator->closeGate().saving());
    EXPECT_TRUE(rig.host->called("refreshToolbar"));
    // The edit has left the host and is now held by the coordinator, which must not lose it while
    // the earlier save is under way.
    ASSERT_TRUE(rig.coordinator->heldOpenEdit());
    rig.run();
    // The typed text waits for the edit queued before it.
    EXPECT_EQ(rig.saves.log, (std::vector<std::string>{"queued first"}));
    EXPECT_FALSE(rig.host->called("closeWindow"));

    // A second close while saving starts nothing and only redraws the toolbar.
    rig.host->calls.clear();
    EXPECT_FALSE(rig.coordinator->shouldClose());
    EXPECT_EQ(rig.host->calls, (std::vector<std::string>{"refreshToolbar"}));

    rig.saves.finish(0);
    // Finishing the first save sets off the rest in one run: the wait ends, "bard" is saved, and
    // then the window closes.
    rig.run();
    EXPECT_EQ(rig.saves.log, (std::vector<std::string>{"queued first", "typed bard"}));
    EXPECT_TRUE(rig.host->called("closeWindow"));
    EXPECT_FALSE(rig.coordinator->closeGate().saving());
    EXPECT_FALSE(rig.coordinator->heldOpenEdit());
    EXPECT_EQ(rig.coordinator->pendingCount(), 0u);
}

TEST(ReviewWordEditCoordinator, ListedUnsavedEditsRefuseEveryCloseUntilDismissed) {
    Rig rig;
    rig.typed("cat", "dog", FakeSaves::refusing("Those words changed meanwhile."));
    rig.run();
    ASSERT_EQ(rig.coordinator->unsaved().edits.size(), 1u);

    // One edit is listed and another is still being saved. The listed one decides: the close is
    // refused at once and the gate does not start saving.
    rig.typed("bird", "bard", rig.saves.queue("still saving"));
    rig.host->calls.clear();
    EXPECT_FALSE(rig.coordinator->shouldClose());
    EXPECT_EQ(rig.host->notice, refusedNotice);
    EXPECT_TRUE(rig.host->called("closeRefused"));
    EXPECT_TRUE(rig.host->called("refreshFooter"));
    EXPECT_FALSE(rig.coordinator->closeGate().saving());

    rig.coordinator->dismissFirstUnsaved();
    // Dismissing alone would not allow an immediate close, since the second save is still pending;
    // it has to finish first.
    rig.saves.finish(0);
    rig.run();
    EXPECT_TRUE(rig.coordinator->shouldClose());
}

TEST(ReviewWordEditCoordinator, AFailedTypedEditIsReopenedListedOrShownAsTheProblem) {
    struct Case {
        const char* name;
        bool editing;
        bool committedFirst;
        bool reopened;
        std::size_t unsaved;
        std::optional<std::string> problem;
    };
    // The message joined with the typed text, so that the user's words are not lost when the field
    // cannot show them.
    const std::string withTyped = TranscriptWordEdit::withTyped("The save failed.", "dog");
    // Two questions settle the outcome. A failure before the commit reopens the field in editing
    // mode and otherwise adds one unsaved entry; after the commit just the bare error is shown,
    // whatever the mode.
    const std::vector<Case> cases{
        {"in editing mode the field reopens", true, false, true, 0, std::nullopt},
        {"outside it one unsaved entry", false, false, false, 1, withTyped},
        {"after the commit only the error", false, true, false, 0, std::string("The save failed.")},
        {"after the commit, also in editing mode", true, true, false, 0, std::string("The save failed.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.host->editing = c.editing;
        // Joins are present in all four cases, so the drop and the redraw are expected even where
        // nothing is listed.
        rig.host->joins = true;
        rig.typed("cat", "dog", rig.saves.queue("edit"));
        rig.run();
        rig.saves.fail(0, "The save failed.", c.committedFirst);
        rig.run();
        EXPECT_EQ(!rig.host->reopened.empty(), c.reopened);
        if (c.reopened) {
            EXPECT_EQ(rig.host->reopened[0].first.text, "dog");
            EXPECT_EQ(rig.host->reopened[0].second, withTyped);
        }
        EXPECT_EQ(rig.coordinator->unsaved().edits.size(), c.unsaved);
        if (c.unsaved == 1) {
            EXPECT_EQ(rig.coordinator->unsaved().lines(),
                      (std::vector<std::string>{"\u26A0 Not saved: " + withTyped}));
        }
        // A reopened field carries the message itself, so that case leaves the problem line empty.
        EXPECT_EQ(rig.host->problem, c.problem);
        // Every failure drops the joins and redraws because there were some.
        EXPECT_TRUE(rig.host->called("dropJoins"));
        EXPECT_TRUE(rig.host->called("refresh"));
        EXPECT_EQ(rig.coordinator->pendingCount(), 0u);
    }
}

TEST(ReviewWordEditCoordinator, ARefusalByTheSessionIsHandledOneTurnLaterAndACancellationIsSilent) {
    Rig rig;
    rig.typed("cat", "dog", FakeSaves::refusing("The review is read-only."));
    // Tracking returns before the refusal is dealt with. The edit counts as pending until the
    // executor runs, and then moves to the unsaved list.
    EXPECT_TRUE(rig.coordinator->unsaved().empty());
    EXPECT_EQ(rig.coordinator->pendingCount(), 1u);
    rig.run();
    EXPECT_EQ(rig.coordinator->unsaved().edits.size(), 1u);

    Rig cancelled;
    cancelled.typed("cat", "dog", [](ReviewWordEditWait::Committed) -> std::optional<ReviewWordEditWait::Waiter> {
        // Thrown from the same place as the refusal above, so only the type of the error makes the
        // difference.
        throw CancellationError();
    });
    cancelled.run();
    EXPECT_TRUE(cancelled.coordinator->unsaved().empty());
    EXPECT_FALSE(cancelled.host->problem);
    EXPECT_TRUE(cancelled.host->calls.empty());
}

TEST(ReviewWordEditCoordinator, TwoTypedEditsFailingAtCloseTurnEditingOnReopenTheFirstAndListTheSecond) {
    Rig rig;
    rig.host->problem = "an earlier problem";
    rig.typed("cat", "dog", rig.saves.queue("first"));
    rig.typed("bird", "bard", rig.saves.queue("second"));
    EXPECT_FALSE(rig.coordinator->shouldClose());
    rig.run();
    // Both saves fail before the executor runs again, so the close sees two failures together and
    // must keep them in the order they were typed.
    rig.saves.fail(0, "First failed.");
    rig.saves.fail(1, "Second failed.");
    rig.run();

    EXPECT_FALSE(rig.host->called("closeWindow"));
    EXPECT_TRUE(rig.host->called("closeRefused"));
    // The window was not in editing mode, in which the host would refuse to reopen anything, so
    // the mode is turned on first. "dog" then takes the one field and "bard" goes to the list.
    EXPECT_TRUE(rig.host->called("startEditingWords"));
    ASSERT_EQ(rig.host->reopened.size(), 1u);
    EXPECT_EQ(rig.host->reopened[0].first.text, "dog");
    EXPECT_EQ(rig.host->reopened[0].second, TranscriptWordEdit::withTyped("First failed.", "dog"));
    ASSERT_EQ(rig.coordinator->unsaved().edits.size(), 1u);
    EXPECT_EQ(rig.coordinator->unsaved().edits[0].text, "bard");
    // No restore failed: the problem line is cleared.
    EXPECT_FALSE(rig.host->problem);
    EXPECT_FALSE(rig.coordinator->closeGate().saving());

    // Edited again: the listed one reopens once the field is free.
    EXPECT_FALSE(rig.coordinator->reopenNextUnsaved());
    rig.host->fieldOpen = false;
    EXPECT_TRUE(rig.coordinator->reopenNextUnsaved());
    EXPECT_TRUE(rig.coordinator->unsaved().empty());
}

TEST(ReviewWordEditCoordinator, ARestoreOrTypedSaveFailingAtCloseKeepsTheWindowWithItsMessage) {
    Rig rig;
    rig.restore("segment-3", rig.saves.queue("restore"));
    EXPECT_FALSE(rig.coordinator->shouldClose());
    rig.run();
    rig.saves.fail(0, "The segment is gone.");
    rig.run();
    EXPECT_FALSE(rig.host->called("closeWindow"));
    // There is no typed text to save from loss, so the message goes to the problem line with its
    // own opening words, and nothing is listed or reopened.
    EXPECT_EQ(rig.host->problem, "The deleted words were not restored: The segment is gone.");
    EXPECT_TRUE(rig.coordinator->unsaved().empty());
    EXPECT_TRUE(rig.host->reopened.empty());

    Rig typed;
    // No edit is pending here, so the close goes straight to saving the open field, and that save
    // fails.
    typed.host->openEdit = typedOver("cat", "dog");
    typed.host->typedSaveFails = "The disk is full.";
    EXPECT_FALSE(typed.coordinator->shouldClose());
    typed.run();
    EXPECT_FALSE(typed.host->called("closeWindow"));
    // A failed typed save is treated like a failed queued edit: editing is turned on and the field
    // reopens with "dog" and the reason.
    EXPECT_TRUE(typed.host->editing);
    ASSERT_EQ(typed.host->reopened.size(), 1u);
    EXPECT_EQ(typed.host->reopened[0].second, TranscriptWordEdit::withTyped("The disk is full.", "dog"));
}

TEST(ReviewWordEditCoordinator, AWindowThatBeganClosingKeepsTheHeldEditForItsClosingPath) {
    Rig rig;
    rig.typed("cat", "dog", rig.saves.queue("first"));
    rig.host->openEdit = typedOver("bird", "bard");
    EXPECT_FALSE(rig.coordinator->shouldClose());
    rig.run();
    // Set while the first save is pending, so the coordinator finds the window already closing
    // when it resumes after the failure.
    rig.host->isClosing = true;
    rig.saves.fail(0, "First failed.");
    rig.run();
    // The held text is not saved here and the field is not reopened. It stays with the coordinator
    // until the closing path takes it.
    EXPECT_EQ(rig.saves.log, (std::vector<std::string>{"queued first"}));
    EXPECT_TRUE(rig.coordinator->heldOpenEdit());
    EXPECT_TRUE(rig.host->reopened.empty());
    EXPECT_FALSE(rig.host->called("closeRefused"));
    EXPECT_EQ(rig.coordinator->takeHeldOpenEdit(), typedOver("bird", "bard"));
}

TEST(ReviewCloseGate, ASaveThatThrowsKeepsTheReviewAndFreesTheGate) {
    const auto main = std::make_shared<ManualExecutor>();
    ReviewCloseGate gate(main);
    std::optional<std::string> kept;
    bool closed = false;
    // The callbacks refer to locals of this test, which works because the executor is run to idle
    // before they go out of scope.
    EXPECT_FALSE(gate.shouldClose({.typed = true,
                                   .save = []() -> Task<std::optional<std::string>> {
                                       throw AurenError::invalidInput("The session is gone.");
                                       // Never reached, but it makes the lambda a coroutine, so
                                       // the error comes out of the awaited task and not out of
                                       // the call.
                                       co_return std::nullopt;
                                   },
                                   .close = [&] { closed = true; },
                                   .keep = [&](const std::string& message) { kept = message; }}));
    main->runUntilIdle();
    // The gate must be free again after an error, or later close requests would be held back as if
    // a save were still running.
    EXPECT_FALSE(gate.saving());
    EXPECT_FALSE(closed);
    EXPECT_EQ(kept, "The session is gone.");
}

}  // namespace ReviewWordEditCoordinatorTests
}  // namespace auren
