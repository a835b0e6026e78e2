/*
 * Checks that hiding or showing the speakers pane is reported once for each real change, whether
 * it comes from a call, an animation or a drag of the divider. ShownPanes puts a ReviewPanes in a
 * window of known width, decides whether the desktop animates, and keeps the reports in order.
 * Tests then change the pane and compare that list together with the pane's actual state, pumping
 * events where the layout or an animation needs time.
 */
#include <QHBoxLayout>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/Window/ReviewPanes.hpp"
#include "StoredScreenshot.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReviewPanesTests {

// Panes of two plain views in a window of their own, every report kept.
struct ShownPanes {
    // Declared first so that the application and its fixed look are in place before the widgets
    // below are created.
    bool applicationMade = (apptests::testApplication(), apptests::useFixedLook(), true);
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint);
    // Held as a plain pointer because adding it to the layout makes it a child of `window`, which
    // deletes it.
    ReviewPanes* panes = new ReviewPanes(new QWidget, new QWidget);
    std::vector<bool> reported;

    explicit ShownPanes(bool animations = false) {
        auto* layout = new QHBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panes);
        panes->onSpeakersHiddenChange = [this](bool hidden) { reported.push_back(hidden); };
        // The flag is captured by value: panes ask for it long after the constructor's parameter
        // is gone.
        panes->animationsOn = [animations] { return animations; };
        window->resize(1000, 400);
        window->show();
        QGuiApplication::sync();
        // The tests start from a real layout of 1000 pixels; until the resize has been processed
        // the panes may still have another width.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            QCoreApplication::processEvents();
            return window->width() == 1000 && panes->width() == 1000;
        }));
    }
};

TEST(ReviewPanes, ReportsEachChangeOfTheSpeakersPaneOnceAndARepeatedRequestNotAtAll) {
    ShownPanes shown;
    EXPECT_FALSE(shown.panes->speakersHidden());

    // The pane starts shown, so the first call changes nothing. The second hides it, and the last
    // two repeat that, one of them asking for an animation. Four calls therefore leave a single
    // report.
    shown.panes->setSpeakersHidden(false, false);
    shown.panes->setSpeakersHidden(true, false);
    shown.panes->setSpeakersHidden(true, false);
    shown.panes->setSpeakersHidden(true, true);

    EXPECT_EQ(shown.reported, std::vector<bool>{true});
    EXPECT_TRUE(shown.panes->speakersItem()->isHidden());

    shown.panes->setSpeakersHidden(false, false);
    EXPECT_EQ(shown.reported, (std::vector<bool>{true, false}));
    // The pane gets its width back through the layout, so its minimum is waited for; the list must
    // keep its own minimum beside it.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return shown.panes->speakersItem()->width() >= ReviewPanes::speakersMinimum;
    }));
    EXPECT_GE(shown.panes->listItem()->width(), ReviewPanes::listMinimum);
}

TEST(ReviewPanes, CollapsesAtOnceWhenTheDesktopDoesNotAnimateAndOtherwiseAfterAShortAnimation) {
    {
        ShownPanes still(false);
        still.panes->setSpeakersHidden(true, true);
        EXPECT_FALSE(still.panes->animating());
        EXPECT_TRUE(still.panes->speakersItem()->isHidden());
    }
    {
        ShownPanes hiddenWindow(true);
        // Animations are allowed in this case, so only the hidden window can be why the pane
        // collapses at once.
        hiddenWindow.window->hide();
        hiddenWindow.panes->setSpeakersHidden(true, true);
        EXPECT_FALSE(hiddenWindow.panes->animating()) << "a hidden window does not animate";
        EXPECT_TRUE(hiddenWindow.panes->speakersItem()->isHidden());
    }
    ShownPanes moving(true);
    moving.panes->setSpeakersHidden(true, true);
    // While the animation runs the report has already been made; the same single entry after it
    // ends shows that the end does not report again.
    EXPECT_TRUE(moving.panes->animating());
    EXPECT_EQ(moving.reported, std::vector<bool>{true}) << "reported as the change starts";
    EXPECT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return !moving.panes->animating();
    }));
    EXPECT_TRUE(moving.panes->speakersItem()->isHidden());
    EXPECT_EQ(moving.reported, std::vector<bool>{true});
    moving.panes->setSpeakersHidden(false, true);
    // Showing works the other way round from hiding: the pane counts as visible at once, even
    // though an animation was asked for.
    EXPECT_FALSE(moving.panes->speakersItem()->isHidden());
    EXPECT_EQ(moving.reported, (std::vector<bool>{true, false}));
}

TEST(ReviewPanes, ACollapseByDraggingTheDividerIsReportedOnce) {
    ShownPanes shown;
    // A QSplitter's handle 0 is always hidden; handle 1 is the divider between the two panes.
    QSplitterHandle* handle = shown.panes->handle(1);
    ASSERT_NE(handle, nullptr);
    const QPoint middle(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    // Ten moves and a release follow the press, so reporting each of them, or reporting on the
    // release as well, would leave more than one entry.
    for (int x = -40; x >= -400; x -= 40) QTest::mouseMove(handle, middle + QPoint(x, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(-400, 0));
    QCoreApplication::processEvents();

    EXPECT_TRUE(shown.panes->speakersHidden());
    EXPECT_EQ(shown.reported, std::vector<bool>{true});
}

}  // namespace ReviewPanesTests
}  // namespace auren
