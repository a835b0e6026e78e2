/*
 * Closes review windows in the states that matter: idle, with an open word field, with an edit
 * that failed to save, and several at once against a time limit. ShownRig shows the window and
 * counts its onClose calls, and typeOverFirstWords leaves an edit uncommitted in the field. A
 * close that goes ahead sets the window's closeTask and hides the window at once, while onClose
 * and the closed edit queue come later, as the rig's work is pumped. Checks made before pumping
 * therefore tell what the close did directly.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Window/ReviewClosing.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWordCommands.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenAppTests/Review/Window/ReviewWindowFixture.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {
namespace ReviewClosingTests {

using apptests::ReviewWindowRig;
using Operation = ReviewOperation;

const std::string refusedNotice =
    "Some words you edited were not saved. Edit them again or dismiss each one, then close the window.";

struct ShownRig : ReviewWindowRig {
    int closes = 0;
    // The callback holds `this`, so a rig has to stay where it was built.
    ShownRig() {
        window->onClose = [this] { ++closes; };
    }
    // Answers false instead of asserting, so that the calling test can stop with ASSERT_TRUE. The
    // window is shown last, once the player is ready and the rig has settled.
    bool ready() {
        if (!playerReady()) return false;
        settle();
        window->surface().ownedWindow().show();
        return true;
    }
    ReviewKeyWindow& own() { return window->surface().ownedWindow(); }
    // Opens the word field over the first two words of the first row.
    TurnWordEditor& typeOverFirstWords(const std::string& text) {
        TurnListView& list = *window->turnList();
        // Word editing is switched on before the field opens over words 0 to 1 of row 0. Setting
        // the text does not commit it, so a test can close the window with the edit still open.
        list.setEditingWords(true);
        TurnWordEditor& editor = list.wordEditor();
        editor.beginEditing(0, 0, 1, false);
        editor.field().setText(QString::fromStdString(text));
        return editor;
    }
};

TEST(ReviewClosing, ClosingTwiceClosesTheSessionOnce) {
    ShownRig rig;
    ASSERT_TRUE(rig.ready());
    rig.own().close();
    ASSERT_TRUE(rig.window->closeTask());
    // A copy of the first task is kept for comparison: the second close and the direct
    // startClosing must both join it instead of launching another, which would report the close
    // twice.
    const LaunchedTask<void> first = *rig.window->closeTask();
    rig.own().close();
    ReviewClosing::closing(rig.window).startClosing();
    EXPECT_EQ(*rig.window->closeTask(), first);
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.window->closeTask()->isFinished(); }));
    EXPECT_EQ(rig.closes, 1);
    EXPECT_TRUE(rig.session().editQueue().closed());
    EXPECT_FALSE(rig.own().isVisible());
}

TEST(ReviewClosing, AnOpenFieldIsSavedBeforeTheWindowClosesUnlessOnlyItsSpacingChanged) {
    struct Case {
        const char* typed;
        bool closesAtOnce;
        int editsSaved;
    };
    // Both texts replace "we shipped". The first has the same words with other spacing, so there
    // is nothing to save and the window goes at once; the second changes a word and keeps the
    // window up until the edit is saved.
    const std::vector<Case> cases{{" we  shipped", true, 0}, {"we shopped", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ShownRig rig;
        ASSERT_TRUE(rig.ready());
        TurnWordEditor& editor = rig.typeOverFirstWords(c.typed);
        ASSERT_TRUE(editor.wordEdit());

        rig.own().close();
        // Nothing has been pumped yet, so these checks see the moment right after the close: the
        // changed text is still being saved and there is no close task. The wait below then needs
        // no second close.
        EXPECT_FALSE(editor.wordEdit()) << "the field is closed in both cases";
        EXPECT_EQ(rig.own().isVisible(), !c.closesAtOnce);
        EXPECT_EQ(rig.window->closeTask().has_value(), c.closesAtOnce);
        ASSERT_TRUE(rig.pumpUntil([&] { return rig.closes == 1; }));
        EXPECT_EQ(rig.ran<Operation::EditWords>(), c.editsSaved);
        EXPECT_FALSE(rig.own().isVisible());
        EXPECT_FALSE(rig.window->wordEdits().closeGate().saving());
        EXPECT_TRUE(rig.session().editQueue().closed());
    }
}

TEST(ReviewClosing, AnUnsavedEditRefusesTheCloseUntilItIsDismissed) {
    ShownRig rig;
    ASSERT_TRUE(rig.ready());
    int refused = 0;
    rig.window->surface().onCloseRefused = [&] { ++refused; };
    // The failure is queued before the commit so that the save of this edit is what meets it.
    rig.meeting.engine->outcomes.push_back(std::make_exception_ptr(AurenError::invalidInput("The disk is full.")));
    TurnWordEditor& editor = rig.typeOverFirstWords("we shopped");
    editor.commit(false, TurnWordEditor::Advance::none);
    rig.window->turnList()->setEditingWords(false);
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.window->wordEdits().unsaved().empty(); }));
    ASSERT_EQ(rig.window->wordEdits().unsaved().edits.size(), 1u);
    const std::string line = rig.window->wordEdits().unsaved().lines().front();
    // Finding the text at position 0 is a prefix test; the line may go on after the reason.
    EXPECT_EQ(line.rfind("\u26A0 Not saved: The disk is full.", 0), 0u) << line;
    bool shown = false;
    for (const ReviewWindow::Notice& notice : rig.window->bars().shownNotices()) shown = shown || notice.text == line;
    EXPECT_TRUE(shown) << "the footer lists the unsaved edit";

    rig.own().close();
    EXPECT_TRUE(rig.own().isVisible());
    // A refused close leaves no task behind, so the later close can start afresh once the edit is
    // dismissed.
    EXPECT_FALSE(rig.window->closeTask());
    EXPECT_EQ(rig.window->notice(), refusedNotice);
    EXPECT_EQ(refused, 1);

    rig.window->wordCommands().dismissUnsaved();
    EXPECT_FALSE(rig.window->notice()) << "the refusal's notice goes with the last unsaved edit";
    rig.own().close();
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.closes == 1; }));
    EXPECT_FALSE(rig.own().isVisible());
}

TEST(ReviewClosing, ClosingAllLeavesTheScreenAtOnceAndAnswersFalseWhenOneTakesLongerThanTheLimit) {
    for (const bool slowOneFinishes : {false, true}) {
        SCOPED_TRACE(slowOneFinishes ? "all in time" : "one too slow");
        ShownRig first;
        ShownRig second;
        ASSERT_TRUE(first.ready());
        ASSERT_TRUE(second.ready());
        auto [resolver, pending] = makePending<void>();
        auto shared = std::make_shared<Pending<void>>(std::move(pending));
        bool slowStarted = false;
        const ClosingReview slow{
            .startClosing = [&] { slowStarted = true; },
            .waitUntilClosed = [shared]() -> Task<void> { co_await std::move(*shared); },
        };
        // Time moves by the calls to advance alone, so the ten-second limit is reached without
        // real waiting.
        const auto timer = std::make_shared<ManualTimer>();
        const auto main = first.meeting.main;
        const LaunchedTask<bool> all = launch(
            main, ReviewClosing::closeAll({ReviewClosing::closing(first.window), slow,
                                           ReviewClosing::closing(second.window)},
                                          std::chrono::seconds(10), timer, main));
        // Every review is asked to close in one step, before any is waited for.
        while (!slowStarted && main->runOne()) {
        }
        ASSERT_TRUE(slowStarted);
        // The loop stops as soon as the slow review is asked to close. The second window comes
        // after it in the list and is hidden too, so the requests do not wait for one another.
        EXPECT_FALSE(first.own().isVisible());
        EXPECT_FALSE(second.own().isVisible());
        if (slowOneFinishes) resolver.resolve();
        // The second rig is settled within the wait so that its own closing work moves on as well.
        ASSERT_TRUE(first.pumpUntil([&] {
            second.settle();
            return first.closes == 1 && second.closes == 1;
        }));
        if (slowOneFinishes) {
            ASSERT_TRUE(first.pumpUntil([&] { return all.isFinished(); }));
            EXPECT_TRUE(all.get());
            continue;
        }
        // The limit is 10 seconds: after 9 the answer is still open, and 9 + 1 reaches it and
        // gives false, though both real windows have closed.
        timer->advance(std::chrono::seconds(9));
        first.settle();
        EXPECT_FALSE(all.isFinished()) << "the limit has not passed";
        timer->advance(std::chrono::seconds(1));
        ASSERT_TRUE(first.pumpUntil([&] { return all.isFinished(); }));
        EXPECT_FALSE(all.get());
        // The slow review may finish after the answer is given; resolving it here lets its wait
        // end while the rigs still exist.
        resolver.resolve();
        first.settle();
    }
}

}  // namespace ReviewClosingTests
}  // namespace auren
