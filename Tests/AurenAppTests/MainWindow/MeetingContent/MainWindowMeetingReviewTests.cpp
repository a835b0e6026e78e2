/*
 * Drives a real main window whose Meetings section is the rig's pane with a review embedded in it,
 * and checks how closing the window, leaving the meeting and the menu commands reach that review.
 * A close with an unsaved typed word is held: the live view notes it in its content state, the
 * review saves the word, and the window goes once the save has succeeded. A failed save or leaving
 * the meeting drops the held close. Saving is asynchronous, so the tests check the state right
 * after close() and then pump both executors until the outcome shows.
 */
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Keyboard/MainWindowMenus.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/Review/Window/ReviewPanes.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenAppTests/MainWindow/MeetingContent/MeetingContentFixture.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {
namespace MainWindowMeetingReviewTests {

using Operation = ReviewOperation;

// The rig's pane as the Meetings section of a main window.
struct WindowRig : apptests::MeetingContentRig {
    // Emplaced in the constructor body, when the base rig and its pane already exist, and reset in
    // the destructor body, before the base's fixture and review are destroyed.
    std::optional<MainWindowController> controller;

    WindowRig() {
        controller.emplace(MainWindowController::Request{
            .autosave = {},
            .makeSection = [this](MainSection section) -> QWidget* {
                // release() empties the rig's owning pointer but leaves `pane` pointing at the
                // same object, so the tests can go on using it while the window holds it. A second
                // call would return null.
                return section == MainSection::meetings ? release() : nullptr;
            },
            .defaults = fixture.defaults(),
        });
    }
    ~WindowRig() {
        // Whatever a test left, the window goes without asking.
        controller->window()->hide();
        // The pane goes with the controller here, so the base destructor finds its owning pointer
        // already empty and only drains the executor.
        controller.reset();
    }
    QMainWindow& window() { return *controller->window(); }
    // settle() is reached only if the window was exposed; it then waits until the pane has read
    // its list and the main executor has nothing queued.
    bool shown() {
        controller->show(MainSection::meetings, false);
        return QTest::qWaitForWindowExposed(&window()) && settle();
    }
};

TEST(MainWindowMeetingClose, TheEmbeddedReviewClosesFirstAndCanHoldTheWindowUntilItsWordIsSaved) {
    struct Case {
        const char* name;
        const char* typed;  // a word left in the review's field, or none
        bool fromHistory;   // the History section shows when the window closes
        bool closesAtOnce;
    };
    const std::vector<Case> cases{
        {"nothing to save", nullptr, false, true},
        {"a typed word", "we shopped", false, false},
        {"a typed word while History shows", "we shopped", true, false},
    };
    // Each case needs its own rig, because it ends with the window closed and the review's close
    // task set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        ASSERT_TRUE(rig.shown());
        ASSERT_TRUE(rig.showReviewed());
        if (c.typed) rig.typeInReview(c.typed);
        if (c.fromHistory) rig.controller->show(MainSection::history, false);

        rig.window().close();
        EXPECT_EQ(rig.window().isVisible(), !c.closesAtOnce);
        // The close task tells the two paths apart right after close(): with nothing typed it is
        // already set, with a typed word it stays empty until the save is done.
        EXPECT_TRUE(rig.review.window->closeTask().has_value() == c.closesAtOnce);
        if (!c.closesAtOnce) {
            EXPECT_NE(rig.live(), nullptr) << "the meeting stays while its word is saved";
            ASSERT_TRUE(rig.pumpUntil([&] { return !rig.window().isVisible(); })) << "the window closes on its own";
            // Exactly one edit: the held close saves the word once, and the window's later closing
            // doesn't save it again.
            EXPECT_EQ(rig.review.ran<Operation::EditWords>(), 1);
        }
        EXPECT_EQ(rig.live(), nullptr);
        EXPECT_TRUE(rig.review.window->closeTask().has_value());
    }
}

TEST(MainWindowMeetingClose, AFailedSaveKeepsTheWindowOpenAndTheNextCloseAsksAgain) {
    WindowRig rig;
    ASSERT_TRUE(rig.shown());
    ASSERT_TRUE(rig.showReviewed());
    // One failure is queued before the word is typed. The test relies on the first save using it
    // up, since the second close has to get through.
    rig.review.meeting.engine->outcomes.push_back(
        std::make_exception_ptr(AurenError::invalidInput("The disk is full.")));
    rig.typeInReview("we shopped");

    rig.window().close();
    // Both halves are needed: a gate that isn't saving could also mean that the save hasn't
    // started, and the count alone doesn't say that it has ended.
    ASSERT_TRUE(rig.pumpUntil([&] {
        return rig.review.ran<Operation::EditWords>() == 1 && !rig.review.window->wordEdits().closeGate().saving();
    }));
    // Runs whatever is still queued, so that a window close that had survived the failure would
    // show in the next check.
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.window().isVisible());
    ASSERT_NE(rig.live(), nullptr);
    EXPECT_FALSE(rig.live()->contentState().closeMainWindow) << "the failed save forgets the close";
    EXPECT_FALSE(rig.review.window->closeTask().has_value());

    // The word is back in the field; this close saves it and then closes.
    rig.window().close();
    EXPECT_TRUE(rig.window().isVisible());
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.window().isVisible(); }));
    // The failed attempt counts too: one from the first close and one from this one.
    EXPECT_EQ(rig.review.ran<Operation::EditWords>(), 2);
}

TEST(MainWindowMeetingClose, LeavingTheMeetingWhileItsWordIsSavedCancelsTheWindowsClose) {
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "the back button" : "another meeting opened");
        WindowRig rig;
        ASSERT_TRUE(rig.shown());
        ASSERT_TRUE(rig.showReviewed());
        rig.typeInReview("we shopped");
        rig.window().close();
        // These two preconditions give the test its meaning: the close must be held and noted, or
        // the window staying open later would prove nothing.
        ASSERT_TRUE(rig.window().isVisible());
        ASSERT_TRUE(rig.live()->contentState().closeMainWindow);

        if (back) {
            rig.live()->backButton()->click();
        } else {
            rig.pane->navigation().showLive(apptests::MeetingContentRig::other,
                                            rig.folder(apptests::MeetingContentRig::other));
        }
        // The close task appears when the word is saved and the review starts to close, which is
        // the moment a close still held would take the window with it. Settling afterwards gives
        // it the chance to do so.
        ASSERT_TRUE(rig.pumpUntil([&] { return rig.review.window->closeTask().has_value(); }));
        ASSERT_TRUE(rig.settle());
        EXPECT_TRUE(rig.window().isVisible()) << "the window stays after the save";
        if (back) {
            EXPECT_EQ(rig.live(), nullptr);
        } else {
            ASSERT_NE(rig.live(), nullptr);
            EXPECT_EQ(rig.live()->sessionID(), apptests::MeetingContentRig::other);
        }
    }
}

TEST(MainWindowMeetingCommands, TheyActOnTheEmbeddedReviewOnlyAndAreDisabledWithoutOne) {
    WindowRig rig;
    // Opening the meeting must leave it without a review, so that the state between the list and
    // the embedded review can be checked; the test installs the review itself further down.
    rig.installOnAsk = false;
    ASSERT_TRUE(rig.shown());
    ASSERT_TRUE(rig.review.playerReady());
    MainWindowMenus menus(*rig.controller);
    const std::vector<MenuCommand> commands{MenuCommand::toggleSpeakers, MenuCommand::toggleShortInterjections,
                                            MenuCommand::restoreDeletedWords};
    // Taken by value, yet the check after the toggle expects the new setting through it, so the
    // copy has to read the same store as the review.
    const UserDefaults reviewDefaults = rig.review.services().defaults;
    // Performs each command although it is disabled, then checks that nothing was stored or
    // changed: validation and execution must both refuse. The asserts return from this lambda
    // only, not from the test.
    const auto expectInert = [&](const char* where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(rig.controller->meetingReview(), nullptr);
        for (const MenuCommand command : commands) {
            const auto state = menus.validate(command, 0);
            ASSERT_TRUE(state.has_value());
            EXPECT_FALSE(state->enabled);
            menus.perform(command, 0);
        }
        // The key must be absent altogether; a stored false would also fail here.
        EXPECT_FALSE(reviewDefaults.boolean("reviewShowsShortInterjections").has_value());
        EXPECT_FALSE(rig.review.session().state().showsShortInterjections);
    };
    expectInert("the list");
    rig.pane->navigation().showLive(apptests::MeetingContentRig::reviewed,
                                    rig.folder(apptests::MeetingContentRig::reviewed));
    ASSERT_TRUE(rig.settle());
    expectInert("a meeting without its review");

    ASSERT_TRUE(rig.pane->navigation().installReview(rig.review.window));
    EXPECT_EQ(rig.controller->meetingReview(), rig.review.window.get());
    ReviewPanes& panes = rig.review.window->panes();
    // The starting state is read, not assumed, since embedding in a narrow view collapses the
    // speakers pane. If it starts hidden, the title goes from "Show Speakers" to "Hide Speakers";
    // otherwise the other way round.
    const bool hidden = panes.speakersHidden();
    auto speakers = menus.validate(MenuCommand::toggleSpeakers, 0);
    ASSERT_TRUE(speakers.has_value());
    EXPECT_TRUE(speakers->enabled);
    EXPECT_EQ(speakers->title, hidden ? "Show Speakers" : "Hide Speakers");
    menus.perform(MenuCommand::toggleSpeakers, 0);
    EXPECT_EQ(panes.speakersHidden(), !hidden);
    EXPECT_EQ(menus.validate(MenuCommand::toggleSpeakers, 0)->title, hidden ? "Hide Speakers" : "Show Speakers");

    auto interjections = menus.validate(MenuCommand::toggleShortInterjections, 0);
    ASSERT_TRUE(interjections.has_value());
    EXPECT_TRUE(interjections->enabled);
    EXPECT_EQ(interjections->checked, false);
    menus.perform(MenuCommand::toggleShortInterjections, 0);
    EXPECT_EQ(reviewDefaults.boolean("reviewShowsShortInterjections"), true) << "the next review starts so";
    EXPECT_TRUE(rig.review.session().state().showsShortInterjections);
    EXPECT_EQ(menus.validate(MenuCommand::toggleShortInterjections, 0)->checked, true);

    EXPECT_FALSE(menus.validate(MenuCommand::restoreDeletedWords, 0)->enabled) << "no word was deleted";

    rig.controller->show(MainSection::history, false);
    EXPECT_EQ(rig.controller->meetingReview(), nullptr) << "only while Meetings is the current section";
    EXPECT_FALSE(menus.validate(MenuCommand::toggleSpeakers, 0)->enabled);
}

}  // namespace MainWindowMeetingReviewTests
}  // namespace auren
