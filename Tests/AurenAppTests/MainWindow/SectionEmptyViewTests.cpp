/*
 * Checks that a SectionEmptyView shows exactly the parts its content names and that its button
 * calls the action only when one is set and the button is enabled. The first test passes a table
 * of contents through a single view, so the order of the rows matters; the second clicks the
 * button in three states.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace SectionEmptyViewTests {

// One content and what should be visible for it. The image has its own flag because a symbol name
// that is not known hides it just as a missing name does.
struct ShowCase {
    const char* name;
    SectionEmptyView::Content content;
    bool enabled;
    bool imageShown;
    bool titleShown;
    bool buttonShown;
    bool accentBezel;
};

TEST(SectionEmptyView, ShowsEachPartOfItsContentOrHidesIt) {
    apptests::testApplication();
    const std::string text = "Record a call or a room.";
    // One view for every case in turn: what one content showed must not stay
    // for the next.
    const std::vector<ShowCase> cases{
        {"everything, prominent", {"waveform", "No meetings yet", text, "Start Recording\u2026", true}, true, true,
         true, true, true},
        {"no such symbol", {"no.such.symbol", "No meetings yet", text, "Start Recording\u2026", true}, true, false,
         true, true, true},
        {"no symbol, no title", {std::nullopt, std::nullopt, text, "Open Meetings", false}, true, false, false,
         true, false},
        {"no action", {"book", "No readings yet", text, std::nullopt, false}, true, true, true, false, false},
        {"disabled", {"mic", "Dictation is off", text, "Turn On Dictation", true}, false, true, true, true, true},
        {"not prominent after prominent", {"person.2", "No remembered voices", text, "Open Meetings", false}, true,
         true, true, true, false},
    };
    // Shared by all the cases. The last row follows a prominent one, so an accent colour left
    // behind would be caught there.
    SectionEmptyView view;
    view.resize(400, 300);
    view.show();
    for (const ShowCase& showCase : cases) {
        SCOPED_TRACE(showCase.name);
        view.show(showCase.content, showCase.enabled);
        // Asks whether the part itself was hidden, whatever the state of the window on the screen.
        EXPECT_EQ(view.imageView()->isVisibleTo(&view), showCase.imageShown);
        // The pixmap has to be empty as well, so a hidden label does not keep the image of an
        // earlier case.
        EXPECT_EQ(!view.imageView()->pixmap().isNull(), showCase.imageShown);
        EXPECT_EQ(view.titleLabel()->isVisibleTo(&view), showCase.titleShown);
        if (showCase.titleShown) {
            EXPECT_EQ(view.titleLabel()->text().toStdString(), *showCase.content.title);
        }
        EXPECT_EQ(view.textLabel()->text().toStdString(), text);
        EXPECT_TRUE(view.textLabel()->isVisibleTo(&view));
        EXPECT_EQ(view.button()->isVisibleTo(&view), showCase.buttonShown);
        if (showCase.buttonShown) {
            EXPECT_EQ(view.button()->text().toStdString(), *showCase.content.action);
            EXPECT_EQ(view.button()->toolTip(), view.button()->text());
            EXPECT_EQ(view.button()->isEnabled(), showCase.enabled);
        }
        const QPalette& palette = view.button()->palette();
        // A prominent button takes the highlight colour, even when disabled; otherwise it has the
        // view's own button colour. Without an action the colour is expected to be plain too.
        EXPECT_EQ(palette.color(QPalette::Button) == palette.color(QPalette::Highlight), showCase.accentBezel);
        EXPECT_EQ(palette.color(QPalette::Button) == view.palette().color(QPalette::Button), !showCase.accentBezel);
    }
}

TEST(SectionEmptyView, ItsButtonCallsTheAction) {
    apptests::testApplication();
    SectionEmptyView view;
    view.resize(400, 300);
    view.show(SectionEmptyView::Content{"waveform", "No meetings yet", "Record.", "Start Recording\u2026", true}, true);
    view.show();
    // The clicks below are sent once the window is on the screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Without a closure a click does nothing.
    QTest::mouseClick(view.button(), Qt::LeftButton);
    int actions = 0;
    view.onAction = [&] { ++actions; };
    QTest::mouseClick(view.button(), Qt::LeftButton);
    EXPECT_EQ(actions, 1);
    // Disabled, it does not call.
    view.show(SectionEmptyView::Content{"waveform", "No meetings yet", "Record.", "Start Recording\u2026", true}, false);
    // A disabled widget ignores mouse clicks, so the count stays at 1 although the closure was
    // set.
    QTest::mouseClick(view.button(), Qt::LeftButton);
    EXPECT_EQ(actions, 1);
}

}  // namespace SectionEmptyViewTests
}  // namespace auren
