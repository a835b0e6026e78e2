/*
 * Checks how the Meetings pane moves between its list, a meeting's live view and the review
 * embedded in that view. A navigation away from an embedded review first asks the review to close;
 * while a typed word is being saved it waits in the live view's `afterClose`, and it runs on
 * success or is dropped on failure. Other tests cover when a review is asked for and accepted, how
 * it is laid out in narrow and low areas, and which section and window events make it reread. Each
 * test builds its own rig and has to pump or settle it before checking anything asynchronous.
 */
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Window/ReviewPanes.hpp"
#include "AurenAppModel/Review/Window/ReviewSpeakersPaneMemory.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenAppTests/MainWindow/MeetingContent/MeetingContentFixture.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "StoredScreenshot.hpp"

namespace auren {
namespace MeetingNavigationTests {

using apptests::MeetingContentRig;
using Operation = ReviewOperation;

// visualRect() is in viewport coordinates, so it can be compared with the viewport's own
// rectangle. A row that is only partly visible counts as in view; a meeting that isn't listed
// gives false.
bool rowInView(MeetingsPane& pane, const std::string& sessionID) {
    const auto row = pane.rowIndex(sessionID);
    if (!row) return false;
    KeyTableView& table = *pane.views().table;
    return table.viewport()->rect().intersects(table.visualRect(table.model()->index(*row, 0)));
}

TEST(MeetingNavigation, ShowingTheShownMeetingOnlyFocusesItAndDropsAWaitingNavigation) {
    MeetingContentRig rig;
    ASSERT_TRUE(rig.showPane());
    ASSERT_TRUE(rig.showReviewed());
    LiveMeetingView* shown = rig.live();
    // Taken while the meeting already shows, so that a second view added for the same meeting
    // would raise the count.
    const int pages = rig.pane->views().content->count();

    // A word being typed holds the way to the other meeting until it is saved.
    rig.typeInReview("we shopped");
    // Neither save nor close can finish inside this call, because the rig's executors run only
    // when pumped; the waiting state can therefore be seen.
    rig.pane->navigation().showLive(MeetingContentRig::other, rig.folder(MeetingContentRig::other));
    ASSERT_EQ(rig.live(), shown);
    EXPECT_TRUE(rig.live()->contentState().afterClose) << "the navigation waits for the review";

    rig.pane->navigation().showLive(MeetingContentRig::reviewed, rig.folder(MeetingContentRig::reviewed));
    EXPECT_EQ(rig.live(), shown) << "no second view";
    EXPECT_EQ(rig.pane->views().content->count(), pages);
    EXPECT_FALSE(rig.live()->contentState().afterClose) << "the waiting navigation is dropped";

    // The review closes once its word is saved; nobody goes to the other meeting.
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.live() == nullptr; }));
    // Dropping the navigation doesn't stop the close that it started: the word is still saved,
    // once, and with no destination left the pane falls back to the list with the reviewed meeting
    // selected.
    EXPECT_EQ(rig.review.ran<Operation::EditWords>(), 1);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.pane->views().content->currentWidget(), rig.pane->views().listView);
    EXPECT_EQ(rig.pane->selectedSessionIDs(), std::vector<std::string>{MeetingContentRig::reviewed});
}

TEST(MeetingNavigation, GoingToAnotherMeetingWaitsUntilTheEmbeddedReviewHasClosed) {
    struct Case {
        const char* name;
        bool saveFails;
        // The other meeting shows once the review has finished with its edit.
        bool otherShows;
    };
    const std::vector<Case> cases{
        {"the typed word is saved, then the review closes", false, true},
        {"the save fails and the user keeps the word in the field", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingContentRig rig;
        ASSERT_TRUE(rig.showPane());
        ASSERT_TRUE(rig.showReviewed());
        if (c.saveFails) {
            // Has to be queued before the navigation below, whose close request starts the save
            // that should meet this failure.
            rig.review.meeting.engine->outcomes.push_back(
                std::make_exception_ptr(AurenError::invalidInput("The disk is full.")));
        }
        rig.typeInReview("we shopped");

        rig.pane->navigation().showLive(MeetingContentRig::other, rig.folder(MeetingContentRig::other));
        ASSERT_NE(rig.live(), nullptr);
        EXPECT_EQ(rig.live()->sessionID(), MeetingContentRig::reviewed) << "the reviewed meeting stays on screen";

        // First waits until the save has run, then for what follows from it. In the failing case
        // the gate alone wouldn't do, as it also isn't saving before the edit starts.
        ASSERT_TRUE(rig.pumpUntil([&] { return rig.review.ran<Operation::EditWords>() == 1; }));
        ASSERT_TRUE(rig.pumpUntil([&] {
            return c.otherShows ? rig.live() != nullptr && rig.live()->sessionID() == MeetingContentRig::other
                                : !rig.review.window->wordEdits().closeGate().saving();
        }));
        // In the failing case this also gives a navigation that wrongly survived the chance to run
        // before the view is checked.
        ASSERT_TRUE(rig.settle());
        ASSERT_NE(rig.live(), nullptr);
        if (c.otherShows) {
            EXPECT_TRUE(rig.review.window->closeTask().has_value());
            // The rig answers the ask for the other meeting with the review of "meeting-1", which
            // the navigation refuses in that view, so the view stays without one.
            EXPECT_EQ(rig.live()->review(), nullptr);
        } else {
            EXPECT_EQ(rig.live()->sessionID(), MeetingContentRig::reviewed);
            EXPECT_EQ(rig.embedded(), rig.review.window.get());
            EXPECT_FALSE(rig.review.window->closeTask().has_value());
            EXPECT_FALSE(rig.live()->contentState().afterClose) << "a refused close forgets the navigation";
        }
    }
}

TEST(MeetingNavigation, TheBackButtonClosesTheReviewThenSelectsTheMeetingInTheList) {
    // The 30 fillers are at most 30 hours old and the reviewed meeting 3 days, so all of them are
    // newer. They make the list longer than the pane, without which the scroll check below would
    // pass by itself.
    MeetingContentRig rig(30);
    ASSERT_TRUE(rig.showPane());
    ASSERT_TRUE(rig.showReviewed());
    EXPECT_TRUE(rig.pane->views().listView->isHidden());
    EXPECT_EQ(rig.pane->searchField(), nullptr) << "no search while a meeting shows";

    rig.live()->backButton()->click();
    // Nothing was typed, so the close task is already there when click() returns, before anything
    // is pumped.
    EXPECT_TRUE(rig.review.window->closeTask().has_value()) << "the review closes first";
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.live() == nullptr; }));
    ASSERT_TRUE(rig.settle());

    EXPECT_FALSE(rig.pane->views().listView->isHidden());
    EXPECT_EQ(rig.pane->selectedSessionIDs(), std::vector<std::string>{MeetingContentRig::reviewed});
    EXPECT_TRUE(rowInView(*rig.pane, MeetingContentRig::reviewed)) << "the meeting is scrolled into view";
    EXPECT_EQ(rig.pane->searchField(), rig.pane->views().search);
    // The view leaves the screen without waiting for the close task to finish, so the task is
    // awaited separately before its effect on the edit queue is checked.
    ASSERT_TRUE(rig.review.pumpUntil([&] { return rig.review.window->closeTask()->isFinished(); }));
    EXPECT_TRUE(rig.review.session().editQueue().closed());
}

TEST(MeetingNavigation, AFinishedRecordingAsksForItsReviewOnceAndShowsItInPlace) {
    for (const bool sectionShows : {true, false}) {
        SCOPED_TRACE(sectionShows ? "the section shows" : "the section is hidden");
        MeetingContentRig rig;
        // Set before the pane's first read, so that the meeting is first listed as processing and
        // has no speaker run to review.
        rig.reviewable(false);
        ASSERT_TRUE(rig.showPane());
        ASSERT_TRUE(rig.review.playerReady());
        rig.pane->navigation().showLive(MeetingContentRig::reviewed, rig.folder(MeetingContentRig::reviewed));
        ASSERT_TRUE(rig.settle());
        ASSERT_NE(rig.live(), nullptr);
        EXPECT_TRUE(rig.asked.empty()) << "still processing";
        EXPECT_FALSE(rig.live()->transcriptView()->isHidden());
        // Hidden before the meeting becomes reviewable, so the refresh finds the change while the
        // section is away and the ask has to be made up for when it shows again.
        if (!sectionShows) rig.pane->sectionDidHide();

        rig.reviewable(true);
        rig.pane->refresh();
        ASSERT_TRUE(rig.settle());
        if (!sectionShows) {
            EXPECT_TRUE(rig.asked.empty()) << "nothing is asked while the section is hidden";
            rig.pane->sectionDidShow();
            ASSERT_TRUE(rig.settle());
        }
        EXPECT_EQ(rig.asked, std::vector<std::string>{MeetingContentRig::reviewed});
        EXPECT_EQ(rig.installed, true);
        EXPECT_EQ(rig.embedded(), rig.review.window.get());
        EXPECT_TRUE(rig.live()->transcriptView()->isHidden()) << "the review takes the transcript's place";
        EXPECT_FALSE(rig.live()->refreshing());
        // Keyboard focus goes to the review's turn table once the review has replaced the
        // transcript.
        EXPECT_EQ(rig.pane->preferredFirstResponder(), &rig.review.window->turnList()->table());

        // This read finds the same reviewable meeting again; the embedded review must keep it from
        // being asked for a second time.
        rig.pane->refresh();
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.asked.size(), 1u) << "asked exactly once";
    }
}

TEST(MeetingNavigation, AReviewIsEmbeddedOnceAndOnlyInTheViewOfItsMeeting) {
    MeetingContentRig rig;
    // Asks are still recorded but no longer answered, so every installation below is the test's
    // own and its result can be checked.
    rig.installOnAsk = false;
    ASSERT_TRUE(rig.showPane());
    ASSERT_TRUE(rig.review.playerReady());
    MeetingNavigation& navigation = rig.pane->navigation();
    EXPECT_FALSE(navigation.installReview(rig.review.window)) << "no meeting shows";

    navigation.showLive(MeetingContentRig::other, rig.folder(MeetingContentRig::other));
    ASSERT_TRUE(rig.settle());
    EXPECT_FALSE(navigation.installReview(rig.review.window)) << "another meeting shows";

    navigation.showList();
    navigation.showLive(MeetingContentRig::reviewed, rig.folder(MeetingContentRig::reviewed));
    ASSERT_TRUE(rig.settle());
    // One ask for each view opened, in order, although the first was never answered.
    ASSERT_EQ(rig.asked, (std::vector<std::string>{MeetingContentRig::other, MeetingContentRig::reviewed}));
    EXPECT_TRUE(rig.live()->contentState().requestedReview);
    EXPECT_TRUE(navigation.installReview(rig.review.window));
    // Installing the window that is already embedded reports success and changes nothing, so a
    // repeated answer does no harm.
    EXPECT_TRUE(navigation.installReview(rig.review.window)) << "the embedded one again";

    // Built like the rig's own review and so for the same meeting: it is refused because the place
    // is taken, not because the meeting differs.
    apptests::ReviewWindowRig second;
    ASSERT_TRUE(second.playerReady());
    EXPECT_FALSE(rig.live()->embedReview(second.window, [] {})) << "a second review is refused";
    EXPECT_EQ(rig.embedded(), rig.review.window.get());
    EXPECT_FALSE(second.window->surface().isEmbedded());
    EXPECT_FALSE(navigation.installReview(second.window));
    EXPECT_FALSE(rig.live()->contentState().requestedReview) << "a failed embedding may ask again";
}

TEST(MeetingNavigation, TheEmbeddedReviewCollapsesItsSpeakersPaneInANarrowViewWithoutRememberingIt) {
    struct Case {
        int width;
        bool collapsed;
    };
    // The two sides of the limit: a view of 799 pixels collapses the speakers pane, one of 800
    // keeps it.
    for (const Case& c : {Case{799, true}, Case{800, false}}) {
        SCOPED_TRACE(c.width);
        MeetingContentRig rig;
        // Reads the same defaults as the review, so a collapse that was wrongly remembered would
        // show up here.
        const ReviewSpeakersPaneMemory memory(rig.review.services().defaults);
        ASSERT_FALSE(memory.isHidden(MeetingContentRig::reviewed));
        ASSERT_TRUE(rig.showPane(c.width));
        ASSERT_TRUE(rig.showReviewed());
        // The limit applies to the live view, so the view must have the pane's full width for the
        // one-pixel difference to count.
        ASSERT_EQ(rig.live()->width(), c.width);
        EXPECT_EQ(rig.review.window->panes().speakersHidden(), c.collapsed);
        EXPECT_FALSE(memory.isHidden(MeetingContentRig::reviewed)) << "the remembered choice is unchanged";
        EXPECT_TRUE(memory.hiddenMeetings().empty());
        EXPECT_EQ(rig.review.window->panes().listItem()->minimumWidth(), LiveMeetingView::turnListMinimum);
    }
}

// The review is exactly as high as its area at every width, so that its
// playback bar and footer stay in view (its transcript is what scrolls); it
// follows the area's width down to 320 px and scrolls sideways below that.
TEST(MeetingNavigation, TheReviewIsAsHighAsItsAreaWithItsControlsInViewAndScrollsOnlySidewaysBelow320Pixels) {
    // One width on each side of 320: at 600 the content is as wide as the viewport, at 300 it
    // stays at 320 and the sideways scroll bar appears.
    for (const int width : {600, 300}) {
        SCOPED_TRACE(width);
        MeetingContentRig rig;
        ASSERT_TRUE(rig.showPane(width));
        ASSERT_TRUE(rig.showReviewed());
        QScrollArea* area = rig.live()->reviewArea();
        ASSERT_NE(area, nullptr);
        QWidget* content = area->widget();
        EXPECT_EQ(content->minimumWidth(), LiveMeetingView::minimumReviewWidth);
        // The layout follows in the event loop, hence the wait. The height is compared with the
        // viewport and not the area, because a horizontal scroll bar can take height from the
        // viewport.
        ASSERT_TRUE(rig.pumpUntil([&] {
            return content->height() == area->viewport()->height() &&
                   content->width() == std::max(area->viewport()->width(), LiveMeetingView::minimumReviewWidth);
        })) << "as high as the area, as wide down to 320 px";
        EXPECT_FALSE(area->verticalScrollBar()->isVisible());
        EXPECT_EQ(area->horizontalScrollBar()->isVisible(), area->width() < LiveMeetingView::minimumReviewWidth);

        // Demands that the whole part lies inside the content, not just some of it. Since the
        // content is as high as the viewport, this also means that it isn't cut off at the bottom.
        const auto inView = [&](const QWidget* part) {
            return part != nullptr && part->isVisible() &&
                   content->rect().contains(QRect(part->mapTo(content, QPoint(0, 0)), part->size()));
        };
        EXPECT_TRUE(inView(apptests::playbackBar(*content))) << "the playback bar";
        EXPECT_TRUE(inView(rig.embedded()->bars().learnBox()->parentWidget())) << "the footer";
        EXPECT_GE(rig.embedded()->panes().height(), 180) << "the panes take what is left";
    }
}

// In an area lower than the review's panes ask, the panes give way first:
// the playback bar and footer stay in view under them, none drawn over
// another, and nothing scrolls up and down.
TEST(MeetingNavigation, InALowAreaThePanesGiveWayBeforeThePlaybackBarAndFooter) {
    MeetingContentRig rig;
    ASSERT_TRUE(rig.showPane(600));
    ASSERT_TRUE(rig.showReviewed());
    QScrollArea* area = rig.live()->reviewArea();
    ASSERT_NE(area, nullptr);
    QWidget* content = area->widget();
    ReviewPanes& panes = rig.embedded()->panes();
    const QWidget* playback = apptests::playbackBar(*content);
    const QWidget* footer = rig.embedded()->bars().learnBox()->parentWidget();
    ASSERT_NE(playback, nullptr);
    const auto top = [&](const QWidget* part) { return part->mapTo(content, QPoint(0, 0)).y(); };
    // 310 px: the pane's own least height.
    for (const int height : {400, 310}) {
        SCOPED_TRACE(height);
        // The same rig is shrunk step by step, so each height is reached by resizing a review that
        // is already laid out.
        rig.pane->resize(600, height);
        ASSERT_TRUE(rig.pumpUntil([&] { return rig.pane->height() == height; }));
        rig.settle();
        EXPECT_EQ(content->height(), area->viewport()->height());
        EXPECT_FALSE(area->verticalScrollBar()->isVisible());
        EXPECT_GE(panes.height(), LiveMeetingView::embeddedPanesMinimum);
        // The three comparisons form a chain from top to bottom: the panes end before the playback
        // bar starts, the bar before the footer, and the footer inside the content.
        EXPECT_LE(top(&panes) + panes.height(), top(playback));
        EXPECT_LE(top(playback) + playback->height(), top(footer));
        EXPECT_LE(top(footer) + footer->height(), content->height());
    }
    // Measured at the last height, 310. The test before this one finds at least 180 pixels for the
    // panes in a pane 600 high, so a smaller value shows that they were what shrank.
    EXPECT_LT(panes.height(), 180) << "the panes gave way";
}

TEST(MeetingNavigation, TheMainWindowsKeyChangesReachTheEmbeddedReview) {
    MeetingContentRig rig;
    ASSERT_TRUE(rig.showPane());
    ASSERT_TRUE(rig.showReviewed());
    ASSERT_TRUE(rig.settle());
    // Showing the review may already have caused rereads, so only the increase is checked.
    const int before = rig.review.ran<Operation::Reload>();
    rig.pane->sectionWindowDidResignKey();
    // Moves the review's own clock, so no real time passes. It has to happen between losing and
    // regaining key status, as the time away is what counts.
    rig.review.now += std::chrono::seconds(3);
    rig.pane->sectionWindowDidBecomeKey();
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.review.ran<Operation::Reload>() == before + 1; }))
        << "coming back after 3 s rereads as the review's own window would";
}

TEST(MeetingNavigation, OpeningTheSelectedMeetingShowsItsViewWithItsTitle) {
    MeetingContentRig rig;
    rig.installOnAsk = false;
    ASSERT_TRUE(rig.showPane());
    // Leaves "meeting-2" as the selected row, which openSelection() then opens.
    rig.pane->reloadRows({MeetingContentRig::other}, false);
    rig.pane->openSelection();
    ASSERT_TRUE(rig.settle());
    ASSERT_NE(rig.live(), nullptr);
    EXPECT_EQ(rig.live()->sessionID(), MeetingContentRig::other);
    EXPECT_EQ(rig.live()->titleLabel()->text().toStdString(), "Retro");
    EXPECT_EQ(rig.live()->statusLabel()->text().toStdString(), "Saved");
    // No review was installed, so the transcript is what shows and it keeps following; with an
    // embedded review it would stop.
    EXPECT_TRUE(rig.live()->refreshing()) << "the transcript follows while the section shows";
    EXPECT_EQ(rig.pane->views().content->currentWidget(), rig.live());
}

TEST(MeetingNavigation, ShowingTheSectionAgainRereadsTheEmbeddedReview) {
    MeetingContentRig rig;
    ASSERT_TRUE(rig.showPane());
    ASSERT_TRUE(rig.showReviewed());
    ASSERT_TRUE(rig.settle());
    const int before = rig.review.ran<Operation::Reload>();
    rig.pane->sectionDidHide();
    // The clock isn't moved here, unlike in the key status test: showing the section again rereads
    // the review however short the absence was.
    rig.pane->sectionDidShow();
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.review.ran<Operation::Reload>() == before + 1; }));
    EXPECT_EQ(rig.asked.size(), 1u) << "the shown review is not asked for again";
    EXPECT_FALSE(rig.live()->refreshing()) << "the hidden transcript does not follow";
}

TEST(MeetingNavigationScreenshot, AMeetingWithItsEmbeddedReview) {
    MeetingContentRig rig;
    // At 900 pixels the view is above the 800 limit, so the picture includes the speakers pane.
    ASSERT_TRUE(rig.showPane(900));
    ASSERT_TRUE(rig.showReviewed());
    ASSERT_TRUE(rig.settle());
    apptests::expectLooksAsStored(rig.pane->grab().toImage(), "meeting-embedded-review");
}

}  // namespace MeetingNavigationTests
}  // namespace auren
