/*
 * Drives a seek bar in a shown window and compares what its slider and labels show with what it
 * reports. Data goes in through `show` (position, length and a flag that marks the total as still
 * growing), and a user's steps, keys, drags and clicks come back through `onSeek` into the `seeks`
 * list. The tests keep these two directions apart: showing must leave `seeks` empty, and a user's
 * gesture must add one entry. Each test builds its own ShownBar, and positions are in seconds
 * throughout.
 */
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/Reading/Row/ReadingLibraryTexts.hpp"
#include "AurenApp/Reading/Row/ReadingSeekBar.hpp"
#include "AurenApp/Reading/Row/SeekSlider.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReadingSeekBarTests {

// A seek bar alone in a window, its reports recorded.
struct ShownBar {
    // Members are initialised in the order declared, so this must stay above `window`: Qt aborts
    // when a widget is made before the application object.
    bool applicationMade = (apptests::testApplication(), true);
    QWidget window;
    // Made without a parent; adding it to the layout makes `window` its parent, which then deletes
    // it.
    ReadingSeekBar* bar = new ReadingSeekBar;
    std::vector<double> seeks;

    ShownBar() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(bar);
        // The callback keeps `this`, so the struct has to stay where it was built.
        bar->onSeek = [this](double position) { seeks.push_back(position); };
        // Keeps an X11 window manager from decorating or resizing the window, so that the size set
        // below holds.
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        window.resize(420, 40);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QGuiApplication::sync();
        // Exposure alone does not mean the final size has arrived, and the mouse tests derive
        // pixel positions from the slider's width.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(420, 40); }, 30000));
        // Lays the bar out now rather than at a later event, so `knob` reads final geometry.
        layout->activate();
    }
    std::string elapsed() const { return bar->elapsed()->text().toStdString(); }
    std::string total() const { return bar->total()->text().toStdString(); }
    std::string accessibleValue() const {
        QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(bar->slider());
        // A missing interface gives a text that matches no expected value, so the test fails on a
        // comparison instead of on a null pointer.
        return slider == nullptr ? std::string("<none>") : slider->text(QAccessible::Value).toStdString();
    }
    // The centre of the slider's knob.
    QPoint knob() const {
        SeekSlider* slider = bar->slider();
        QStyleOptionSlider option;
        // `initFrom` copies only what every widget has, such as its rectangle and state. Range and
        // position must be filled in by hand, or the style would place the knob for a default
        // slider.
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.singleStep = slider->singleStep();
        option.pageStep = slider->pageStep();
        option.subControls = QStyle::SC_All;
        // The rectangle is in the slider's own coordinates, which is also what the QTest mouse
        // calls expect.
        return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
    }
};

TEST(ReadingSeekBar, LengthsEnableTheSliderAndShowTheTotal) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double duration;
        bool enabled;
        double maximum;
        std::string total;
    };
    // NaN, infinite, negative and zero lengths all count as unknown: slider disabled, maximum 1,
    // total "0:00". A length of 0.5 is enabled but keeps the maximum at 1, so the range is never
    // empty, and 3600 is where the text gains an hours field.
    const std::vector<Case> cases{
        {nan, false, 1, "0:00"}, {inf, false, 1, "0:00"},    {-3, false, 1, "0:00"},   {0, false, 1, "0:00"},
        {0.5, true, 1, "0:00"},  {750, true, 750, "12:30"}, {3600, true, 3600, "1:00:00"},
    };
    ShownBar shown;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.duration);
        shown.bar->show(0, test.duration, false);
        EXPECT_EQ(shown.bar->slider()->isEnabled(), test.enabled);
        EXPECT_DOUBLE_EQ(shown.bar->slider()->maximumSeconds(), test.maximum);
        EXPECT_EQ(shown.total(), test.total);
    }
    EXPECT_TRUE(shown.seeks.empty()) << "showing reports nothing";
}

TEST(ReadingSeekBar, ShowsPositionTotalAndTheirAccessibilityValue) {
    ShownBar shown;
    shown.bar->show(65, 750, true);
    EXPECT_EQ(shown.elapsed(), "1:05");
    // The flag adds the ellipsis to the total: 750 s is 12 minutes 30, shown as "12:30" once the
    // flag is false.
    EXPECT_EQ(shown.total(), "12:30\u2026");
    EXPECT_DOUBLE_EQ(shown.bar->slider()->seconds(), 65);
    EXPECT_EQ(shown.accessibleValue(), "1:05 of 12:30\u2026");
    shown.bar->show(65, 750, false);
    EXPECT_EQ(shown.accessibleValue(), "1:05 of 12:30");
    shown.bar->setSubject("Moby Dick");
    EXPECT_EQ(shown.bar->slider()->accessibleName().toStdString(), "Playback position \u2014 Moby Dick");
}

TEST(ReadingSeekBar, StepsFifteenSecondsWithinTheLength) {
    ShownBar shown;
    // Forward 10 s before the end stops at the end; back at 7 s stops at 0.
    shown.bar->show(740, 750, false);
    shown.bar->arrow(true);
    EXPECT_DOUBLE_EQ(shown.bar->slider()->seconds(), 750);
    EXPECT_EQ(shown.elapsed(), "12:30");
    shown.bar->show(7, 750, false);
    shown.bar->arrow(false);
    EXPECT_DOUBLE_EQ(shown.bar->slider()->seconds(), 0);
    // The reports carry the clamped positions, not the raw sums 740 + 15 = 755 and 7 - 15 = -8.
    EXPECT_EQ(shown.seeks, (std::vector<double>{750, 0}));

    // A disabled slider takes no step.
    shown.seeks.clear();
    shown.bar->show(3, std::nan(""), false);
    shown.bar->arrow(true);
    shown.bar->arrow(false);
    EXPECT_TRUE(shown.seeks.empty());
    // The position is still shown when the length is unknown; only stepping is refused.
    EXPECT_EQ(shown.elapsed(), "0:03");
}

TEST(SeekSlider, ArrowKeysAndAccessibilityActionsStepAndOtherKeysMoveAsUsual) {
    ShownBar shown;
    SeekSlider* slider = shown.bar->slider();
    shown.bar->show(100, 750, false);
    struct Case {
        Qt::Key key;
        double expected;
    };
    // Each step from the one before: Up and Right forward, Down and Left back.
    const std::vector<Case> cases{{Qt::Key_Up, 115}, {Qt::Key_Right, 130}, {Qt::Key_Down, 115}, {Qt::Key_Left, 100}};
    for (const Case& test : cases) {
        QTest::keyClick(slider, test.key);
        // Stops the test here if nothing was reported, since `back` on an empty vector is
        // undefined.
        ASSERT_FALSE(shown.seeks.empty());
        EXPECT_DOUBLE_EQ(shown.seeks.back(), test.expected) << test.key;
    }
    // One report for each key: moving the slider as part of a step does not report a second time.
    EXPECT_EQ(shown.seeks.size(), 4U);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider);
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    // The accessibility action takes the same fifteen second step as the arrow keys, 100 to 115,
    // and reports it the same way.
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(shown.seeks.back(), 115);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(shown.seeks.back(), 100);

    // End is the slider's own key: it moves to the end and reports there.
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_DOUBLE_EQ(slider->seconds(), 750);
    EXPECT_DOUBLE_EQ(shown.seeks.back(), 750);

    // Without a step callback the arrows are still taken.
    slider->onStep = nullptr;
    const std::size_t before = shown.seeks.size();
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(shown.seeks.size(), before);
    // Staying at 750 shows that the key was not passed on to the slider's own handling, which
    // would have moved it back.
    EXPECT_DOUBLE_EQ(slider->seconds(), 750);
}

TEST(ReadingSeekBar, AHeldKnobStaysTheUsersAndItsReleaseReportsOnce) {
    ShownBar shown;
    SeekSlider* slider = shown.bar->slider();
    shown.bar->show(300, 750, true);
    // Read after `show`, because the knob's place depends on the position and range just set.
    const QPoint knob = shown.knob();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, knob);
    EXPECT_TRUE(shown.bar->dragging());
    QTest::mouseMove(slider, knob + QPoint(60, 0));
    const double dragged = slider->seconds();
    // The exact second under 60 pixels depends on style and width, so only the direction is
    // checked and the value is kept for comparison.
    EXPECT_GT(dragged, 300);

    // The player goes on: the total follows, the knob and elapsed text do not.
    shown.bar->show(310, 760, true);
    EXPECT_DOUBLE_EQ(slider->seconds(), dragged);
    EXPECT_EQ(shown.total(), "12:40\u2026");
    // "5:10" is what the incoming position of 310 s would read as.
    EXPECT_NE(shown.elapsed(), "5:10");
    EXPECT_TRUE(shown.seeks.empty()) << "nothing is reported while the button is down";

    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, knob + QPoint(60, 0));
    EXPECT_FALSE(shown.bar->dragging());
    ASSERT_EQ(shown.seeks.size(), 1U);
    EXPECT_DOUBLE_EQ(shown.seeks.front(), slider->seconds());

    // Let go, `show` moves the knob again.
    shown.bar->show(20, 760, true);
    EXPECT_DOUBLE_EQ(slider->seconds(), 20);
    EXPECT_EQ(shown.elapsed(), "0:20");
    EXPECT_EQ(shown.seeks.size(), 1U);
}

// A click on the track, away from the knob, takes the knob to the place
// clicked and holds it there until the button is let go, which reports
// that place once; a page step it is not.
TEST(ReadingSeekBar, AClickOnTheTrackGoesToThePlaceClickedAndReportsItOnRelease) {
    ShownBar shown;
    SeekSlider* slider = shown.bar->slider();
    shown.bar->show(0, 600, false);
    QStyleOptionSlider option;
    option.initFrom(slider);
    const QRect track =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    const QPoint knob = shown.knob();
    // Holds only at position 0, where the knob's left edge lies on the track's: a centre 8 pixels
    // in means a knob 16 pixels wide.
    const int knobWidth = 2 * (knob.x() - track.x());
    // Three quarters of the way along the knob's path.
    const QPoint place(track.x() + knobWidth / 2 + (track.width() - knobWidth) * 3 / 4, knob.y());
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, place);
    EXPECT_TRUE(shown.bar->dragging());
    // The tolerance is the time one pixel covers plus a second for rounding, so 3 s for a travel
    // of 300 pixels.
    EXPECT_NEAR(slider->seconds(), 450, 600.0 / (track.width() - knobWidth) + 1);
    EXPECT_EQ(shown.elapsed(), ReadingLibrary::clockText(slider->seconds()));
    EXPECT_TRUE(shown.seeks.empty()) << "nothing is reported while the button is down";
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, place);
    ASSERT_EQ(shown.seeks.size(), 1U);
    EXPECT_DOUBLE_EQ(shown.seeks.front(), slider->seconds());
    // "0:15" is what a fifteen second step from 0 would have shown.
    EXPECT_NE(shown.elapsed(), "0:15");
}

}  // namespace ReadingSeekBarTests
}  // namespace auren
