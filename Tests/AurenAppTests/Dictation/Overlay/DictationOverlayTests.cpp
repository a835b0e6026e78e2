/*
 * Tests the overlay's layout, its behaviour as a real window and its delayed hide. The fill tests
 * never show the panel; they compare the geometry that fill() sets with sizes taken from the fonts
 * in use. Desk puts a focused window under the overlay and clicks with xdotool, so the X server
 * and the window manager decide where clicks and focus go. DelayedHide runs the hide on a manual
 * timer and executor. To show content, a caller raises contentToken, calls fill() and passes the
 * height it returns to show(); the hide timer goes by that token.
 */
#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Dictation/Overlay/DictationLevelView.hpp"
#include "AurenApp/Dictation/Overlay/DictationOverlay.hpp"
#include "AurenApp/Dictation/Overlay/OverlayHideTimer.hpp"
#include "AurenApp/Dictation/Overlay/OverlayPanel.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace DictationOverlayTests {

using namespace std::chrono_literals;

QString linesOf(int count) {
    QStringList lines;
    for (int index = 0; index < count; ++index) lines << QStringLiteral("line %1").arg(index + 1);
    return lines.join(QLatin1Char('\n'));
}

// The height of the header's visible views, from the top of the stack.
int headerBottom(const DictationOverlay& overlay) {
    int bottom = 0;
    for (QWidget* view : std::vector<QWidget*>{overlay.attentionIcon(), overlay.levelView(), overlay.titleLabel(),
                                               overlay.hintLabel()}) {
        // Hidden views are left out because they may still hold the geometry of an earlier fill.
        // QRect::bottom() is the last row inside the rectangle, hence the 1: a view at 14 with a
        // height of 16 has its bottom at 29 and ends at 30, which is a header height of 16.
        if (!view->isHidden()) bottom = std::max(bottom, view->geometry().bottom() + 1);
    }
    return bottom - DictationOverlay::topMargin;
}

struct HeightCase {
    int lines;
    std::optional<QString> hint;
    bool attention;
    bool listening;
};

TEST(DictationOverlayFill, HeightIsThePreviewLinesAndTheHeaderWithTheirMargins) {
    apptests::testApplication();
    DictationOverlay overlay;
    const QFont previewFont = overlay.previewLabel()->font();
    const QFontMetricsF preview(previewFont);
    const QFontMetricsF title(overlay.titleLabel()->font());
    const std::vector<HeightCase> cases{
        {1, std::nullopt, false, false}, {2, std::nullopt, false, false}, {4, std::nullopt, false, false},
        {1, QStringLiteral("Release to insert"), false, true}, {2, QStringLiteral("Release to insert"), true, false},
        {4, QStringLiteral("Release to insert"), true, true}, {4, std::nullopt, true, false},
    };
    for (const HeightCase& shown : cases) {
        SCOPED_TRACE(std::to_string(shown.lines) + " lines, hint " + std::to_string(shown.hint.has_value()) +
                     ", attention " + std::to_string(shown.attention));
        const QString text = linesOf(shown.lines);
        const int height = overlay.fill(DictationOverlay::Content{QStringLiteral("Listening"), shown.hint, text,
                                                                  shown.attention, shown.listening});
        // The text is measured at the preview's width of 484, in a rectangle tall enough never to
        // limit it.
        const double previewHeight =
            preview.boundingRect(QRectF(0, 0, 484, 1e9), Qt::TextWordWrap, text).height();
        // Guards the test itself: if a line had wrapped, the height would be off by a whole line
        // and the checks below would measure another case.
        EXPECT_NEAR(previewHeight, shown.lines * preview.lineSpacing(), preview.lineSpacing() / 2);
        const int header = headerBottom(overlay);
        EXPECT_EQ(overlay.headerHeight(), header);
        // A one-line title is as tall as the tallest view of the row, no
        // taller than the title and the sign together.
        EXPECT_GE(header, static_cast<int>(std::floor(title.height())));
        EXPECT_LE(header, static_cast<int>(std::ceil(title.height())) + DictationOverlay::attentionSize);
        // Header and preview, 8 between them and 14 above and below. With a header of 17 and a
        // preview of 40 that makes 93. The larger of the two preview heights leaves room for one
        // line even when there is less text.
        EXPECT_EQ(height, static_cast<int>(std::ceil(std::max(preview.height(), previewHeight) + header + 8 + 28)));
        // The preview sits 8 under the header and 14 over the panel's bottom.
        EXPECT_EQ(overlay.previewLabel()->geometry().top(), 14 + header + 8);
        EXPECT_LE(height - (overlay.previewLabel()->geometry().bottom() + 1), 14);
        EXPECT_EQ(overlay.hintLabel()->isHidden(), !shown.hint.has_value());
        EXPECT_EQ(overlay.attentionIcon()->isHidden(), !shown.attention);
        EXPECT_EQ(overlay.levelView()->isHidden(), !shown.listening);
    }
    // No text: one line of room.
    const int empty = overlay.fill(DictationOverlay::Content{QStringLiteral("Listening"), std::nullopt, QString(),
                                                             false, false});
    EXPECT_EQ(overlay.previewLabel()->text(), QString());
    EXPECT_EQ(empty, static_cast<int>(std::ceil(preview.height() + headerBottom(overlay) + 8 + 28)));
}

TEST(DictationOverlayFill, TheTitleWrapsInTheRoomTheOtherHeaderViewsLeave) {
    apptests::testApplication();
    DictationOverlay overlay;
    // Long enough to need more than three lines, so that both the width and the line limit are put
    // to use.
    const QString longTitle = QString(QStringLiteral("wrapping title ")).repeated(30).trimmed();
    const QString wideHint = QString(QStringLiteral("a very wide hint ")).repeated(8).trimmed();
    struct RoomCase {
        const char* name;
        std::optional<QString> hint;
        bool attention;
        bool listening;
        int room;
    };
    // The last number is the widest the title may be: 458 on its own, 484 - 48 - 31 = 405 beside
    // the sign and the bars, and 484 - 26 - 250 = 208 beside the widest hint.
    for (const RoomCase& room : std::vector<RoomCase>{
             {"nothing else", std::nullopt, false, false, 458},
             {"sign and bars", std::nullopt, true, true, 484 - 48 - 31},
             {"a hint wider than the limit", wideHint, false, false, 484 - 26 - 250},
         }) {
        SCOPED_TRACE(room.name);
        overlay.fill(DictationOverlay::Content{longTitle, room.hint, QStringLiteral("words"), room.attention,
                                               room.listening});
        const QRect title = overlay.titleLabel()->geometry();
        EXPECT_LE(title.width(), room.room);
        // Wrapping at words leaves a line somewhat short of the full room, so 80 of slack is
        // allowed. Without this lower bound a title squeezed far too narrow would pass.
        EXPECT_GT(title.width(), room.room - 80);
        // At most three lines of the title.
        EXPECT_LE(title.height(), std::ceil(3 * QFontMetricsF(overlay.titleLabel()->font()).lineSpacing()));
        if (room.hint) {
            // The hint is cut to this width and ends in an ellipsis, so a long one cannot take the
            // title's room.
            EXPECT_EQ(overlay.hintLabel()->width(), 242);
            EXPECT_TRUE(overlay.hintLabel()->text().endsWith(QStringLiteral("\u2026")));
            // The row ends 44 inside the panel's trailing edge.
            EXPECT_EQ(overlay.hintLabel()->geometry().right() + 1, 520 - 44);
            EXPECT_LE(title.right() + 8, overlay.hintLabel()->geometry().left());
        }
    }
    // A short title keeps its own width.
    overlay.fill(DictationOverlay::Content{QStringLiteral("Hi"), std::nullopt, QString(), false, false});
    EXPECT_LT(overlay.titleLabel()->width(), 60);
}

TEST(DictationOverlayFill, LevelsAreKeptWhileListeningAndEmptiedOtherwise) {
    apptests::testApplication();
    DictationOverlay overlay;
    overlay.fill(DictationOverlay::Content{QStringLiteral("Listening"), std::nullopt, QString(), false, true});
    // Six levels for a view that holds five: the oldest, 0.1, drops out and the rest stay in
    // order.
    for (const double level : {0.1, 0.2, 0.3, 0.4, 0.5, 0.9}) overlay.levelView()->add(level);
    const std::array<double, 5> expected{0.2, 0.3, 0.4, 0.5, 0.9};
    EXPECT_EQ(overlay.levelView()->levels(), expected);
    // A new fill during listening, as happens with each change of the text, must not restart the
    // bars.
    overlay.fill(DictationOverlay::Content{QStringLiteral("Listening"), std::nullopt, QStringLiteral("more"), false,
                                           true});
    EXPECT_EQ(overlay.levelView()->levels(), expected);
    EXPECT_FALSE(overlay.levelView()->isHidden());
    overlay.fill(DictationOverlay::Content{QStringLiteral("Finishing"), std::nullopt, QString(), false, false});
    EXPECT_EQ(overlay.levelView()->levels(), (std::array<double, 5>{}));
    EXPECT_TRUE(overlay.levelView()->isHidden());
    // A silent bar keeps a height of 3 so that it stays visible, and a full level fills the 12 it
    // is given.
    EXPECT_EQ(DictationLevelView::barHeight(0, 12), 3);
    EXPECT_EQ(DictationLevelView::barHeight(1, 12), 12);
}

// ---- Shown over another application's window ----

// A window that records the mouse presses it gets, with a text field that
// holds the keyboard focus.
class PressRecorder : public QWidget {
public:
    PressRecorder() {
        // Above the windows other tests open on the shared display.
        setWindowFlag(Qt::WindowStaysOnTopHint);
        auto* layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        layout->addWidget(field);
        // Keeps the field at the top and the area below it empty, so that clicks there reach this
        // window and not the field.
        layout->addStretch(1);
    }
    QLineEdit* field = nullptr;
    std::vector<QPoint> presses;

protected:
    // Records screen coordinates, which can be compared directly with the geometry of the
    // overlay's panels.
    void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->globalPosition().toPoint()); }
};

// Runs xdotool on the fixture's display (real pointer moves and clicks that
// pass through the X server and the window manager).
std::string xdotool(const std::vector<std::string>& arguments) {
    static int calls = 0;
    // The process ID and the counter give each call its own file, so test processes sharing the
    // scratch directory do not overwrite one another's output.
    const std::filesystem::path output =
        apptests::AppDisplay::shared().scratch / ("overlay-xdotool-" + std::to_string(::getpid()) + "-" +
                                                  std::to_string(++calls) + ".txt");
    const apptests::RunResult result = apptests::runProgram(
        "/usr/bin/xdotool", arguments, {{"DISPLAY", apptests::AppDisplay::shared().display}}, output);
    // Records the failure without ending the helper, so that the output file is still removed and
    // the caller gets its text.
    EXPECT_EQ(result.status, 0) << "xdotool failed";
    std::filesystem::remove(output);
    return result.output;
}

// One request stream, so the server moves the pointer before it clicks.
void clickAt(const QPoint& point) {
    xdotool({"mousemove", std::to_string(point.x()), std::to_string(point.y()), "click", "1"});
}

// Whether the window manager's active window is `window`.
bool activeWindowIs(QWidget& window) {
    const std::string active = xdotool({"getactivewindow"});
    // xdotool prints the window ID as a decimal number and a newline; stoull stops at the newline.
    return std::stoull(active) == static_cast<unsigned long long>(window.winId());
}

// A window over the whole available screen with the overlay above it. The member order matters:
// the application is made before either widget, and the overlay is destroyed before the window.
struct Desk {
    bool applicationMade = (apptests::testApplication(), true);
    PressRecorder window;
    DictationOverlay overlay;

    Desk() {
        QScreen* screen = QGuiApplication::primaryScreen();
        window.setGeometry(screen->availableGeometry());
        window.show();
        window.activateWindow();
        // The focus is set only once the window is active; the later focus checks would mean
        // nothing if it had never had the focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.field->setFocus();
        // The pointer on the screen where the preview appears.
        clickAt(screen->availableGeometry().center() - QPoint(0, 200));
        // The click travels through the X server and arrives some time later. Waiting for it
        // before clearing the list keeps it from being taken for one of the test's own clicks.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.presses.empty(); }));
        window.presses.clear();
    }

    void showPreview() {
        overlay.contentToken += 1;
        overlay.show(overlay.fill(DictationOverlay::Content{QStringLiteral("Listening"),
                                                            QStringLiteral("Release to insert"),
                                                            QStringLiteral("some words so far"), false, true}));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(overlay.panel()));
        // The close button sits in a window of its own, so its exposure is waited for separately.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(overlay.closePanel()));
    }

    void expectFocusKept() {
        // Runs queued events first, so that a focus change already on its way is noticed. Then
        // both Qt and the window manager are asked, since they keep track of the active window
        // separately.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &window);
        EXPECT_TRUE(window.field->hasFocus());
        EXPECT_TRUE(activeWindowIs(window));
    }
};

TEST(DictationOverlayShown, SitsCentredAboveTheScreenBottomWithTheCloseButtonInItsCorner) {
    Desk desk;
    desk.showPreview();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect panel = desk.overlay.panel()->geometry();
    EXPECT_EQ(panel.width(), 520);
    EXPECT_EQ(panel.center().x(), available.center().x());
    // Adds position and height rather than using bottom(), which is one less than the edge. The
    // panel ends 70 above the available area's lower edge.
    EXPECT_EQ(panel.y() + panel.height(), available.y() + available.height() - 70);
    const QRect close = desk.overlay.closePanel()->geometry();
    EXPECT_EQ(close.size(), QSize(22, 22));
    // The button is 22 wide and ends 10 inside the panel's right edge, as far in as it is from the
    // top.
    EXPECT_EQ(close.x() + 22, panel.x() + 520 - 10);
    EXPECT_EQ(close.y(), panel.y() + 10);
    EXPECT_EQ(desk.overlay.closeButton()->toolTip(), QStringLiteral("Dismiss (dictation keeps going)"));
    desk.expectFocusKept();
}

TEST(DictationOverlayShown, KeepsTheFocusAndLetsClicksThroughToTheWindowBelow) {
    Desk desk;
    desk.showPreview();
    desk.expectFocusKept();
    // Refilled in place while shown: still no focus taken.
    desk.showPreview();
    const QPoint inside = desk.overlay.panel()->geometry().center();
    clickAt(inside);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desk.window.presses.empty(); }));
    // The window below got the press at the very point clicked, so the panel neither swallowed nor
    // moved it.
    EXPECT_EQ(desk.window.presses.front(), inside);
    EXPECT_TRUE(desk.overlay.isShown());
    desk.expectFocusKept();
}

TEST(DictationOverlayShown, TheCloseButtonDismissesAndHidesBothPanelsWithoutTakingTheFocus) {
    Desk desk;
    desk.showPreview();
    clickAt(desk.overlay.closePanel()->geometry().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.overlay.dismissed; }));
    EXPECT_FALSE(desk.overlay.panel()->isVisible());
    EXPECT_FALSE(desk.overlay.closePanel()->isVisible());
    // The click went to the button, not to the window under it.
    EXPECT_TRUE(desk.window.presses.empty());
    desk.expectFocusKept();
    // Cleared content; `dismissed` stays until a caller clears it.
    EXPECT_EQ(desk.overlay.titleLabel()->text(), QString());
    EXPECT_TRUE(desk.overlay.levelView()->isHidden());
    // A further hide() leaves the flag set, so hiding cannot undo the user's choice to dismiss.
    desk.overlay.hide();
    EXPECT_TRUE(desk.overlay.dismissed);
}

// ---- The delayed hide ----

struct DelayedHide {
    bool applicationMade = (apptests::testApplication(), true);
    DictationOverlay overlay;
    ManualExecutor main;
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();

    void showContent() {
        overlay.contentToken += 1;
        overlay.show(overlay.fill(DictationOverlay::Content{QStringLiteral("Done"), std::nullopt,
                                                            QStringLiteral("text"), false, false}));
    }
    void pass(std::chrono::seconds time) {
        timer->advance(time);
        main.runUntilIdle();
    }
};

TEST(OverlayHideTimer, HidesOnlyTheContentItWasScheduledFor) {
    DelayedHide fixture;
    OverlayHideTimer hide({fixture.overlay, fixture.main, fixture.timer});
    // Starts at 2 so that showContent() makes the token 3, the number the hide is scheduled with.
    fixture.overlay.contentToken = 2;
    fixture.showContent();
    ASSERT_EQ(fixture.overlay.contentToken, 3);
    std::vector<int> done;
    hide.schedule(3, 8s, [&](int token) { done.push_back(token); });
    // New content raised the token to 4 before the hide came due.
    fixture.showContent();
    // The hide comes due with token 3 while the overlay is at 4, so the overlay stays. The
    // callback still runs and gets 3, the token it was scheduled with.
    fixture.pass(8s);
    EXPECT_TRUE(fixture.overlay.isShown());
    EXPECT_EQ(done, std::vector<int>{3});
    EXPECT_FALSE(hide.pending());

    hide.schedule(fixture.overlay.contentToken, 8s);
    fixture.pass(7s);
    EXPECT_TRUE(fixture.overlay.isShown());
    fixture.pass(1s);
    EXPECT_FALSE(fixture.overlay.isShown());
}

TEST(OverlayHideTimer, AHideScheduledAgainOrDroppedNeverActs) {
    DelayedHide fixture;
    fixture.showContent();
    {
        OverlayHideTimer hide({fixture.overlay, fixture.main, fixture.timer});
        hide.schedule(fixture.overlay.contentToken, 2s);
        // Replaces the hide due at 2 s with one due at 5 s; if both were kept, the overlay would
        // be gone after the pass below.
        hide.schedule(fixture.overlay.contentToken, 5s);
        fixture.pass(2s);
        EXPECT_TRUE(fixture.overlay.isShown());
        hide.cancel();
        // Goes to 7 s, past the 5 s at which the cancelled hide would have acted.
        fixture.pass(5s);
        EXPECT_TRUE(fixture.overlay.isShown());
        hide.schedule(fixture.overlay.contentToken, 1s);
        // Due, its job posted but not run, when the timer goes.
        fixture.timer->advance(1s);
    }
    // Runs the job posted before the hide timer was destroyed. The job must notice that its owner
    // is gone and leave the overlay as it is.
    fixture.main.runUntilIdle();
    EXPECT_TRUE(fixture.overlay.isShown());
}

}  // namespace DictationOverlayTests
}  // namespace auren
