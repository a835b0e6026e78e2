/*
 * Sends key presses to a review window and checks who gets each one: the shortcut handler, the
 * playback handler, the focused widget, or nobody but the beep. KeyRig builds the window around a
 * small Content and records what the handlers and the refusal were given, so a test activates the
 * window, clicks keys and reads the records. While fieldClosedForJoin is set the window refuses
 * most keys, unless fieldClosedWhile says the closing is over or a text field has the focus. The
 * ReviewSurface tests move the same content into a host window, where the state kept in the owned
 * window still decides as long as the content shows.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReviewKeyWindowTests {

// Joins the event's key and modifiers into one portable name such as "Ctrl+E" or "Space", so the
// records compare against the same literals on every platform.
std::string keyName(const QKeyEvent& event) {
    const QKeySequence sequence(event.keyCombination());
    return sequence.toString(QKeySequence::PortableText).toStdString();
}

// The review's content: a button and a text field.
struct Content {
    // The view starts without a parent and is never deleted here; the button and the field are its
    // children and go with it. Whoever takes the view in also takes over its lifetime.
    QWidget* view = new QWidget;
    QPushButton* button = new QPushButton(QStringLiteral("Turns"), view);
    QLineEdit* field = new QLineEdit(view);

    Content() {
        auto* layout = new QVBoxLayout(view);
        layout->addWidget(button);
        layout->addWidget(field);
    }
};

// A review window with its content, its handlers recording what reached
// them: Ctrl+E as a shortcut and Space as a playback key are handled.
struct KeyRig {
    // Must stay the first member: members are initialised in the order they are declared, and the
    // widgets in `content` and `window` cannot be created before a QApplication exists. The comma
    // expression calls testApplication() for its effect and stores true.
    bool applicationMade = (apptests::testApplication(), true);
    Content content;
    std::unique_ptr<ReviewKeyWindow> window = std::make_unique<ReviewKeyWindow>();
    std::vector<std::string> shortcuts;
    std::vector<std::string> playbackKeys;
    int beeps = 0;

    KeyRig() {
        window->setContentView(content.view);
        window->refuse = [this] { ++beeps; };
        // Every key the window asks about is recorded, handled or not, so a test can tell "was
        // asked" from "took it". The modifiers are compared for equality, so Ctrl+Shift+E would be
        // recorded and declined.
        window->keyHandler = [this](QKeyEvent& event) {
            shortcuts.push_back(keyName(event));
            return event.key() == Qt::Key_E && event.modifiers() == Qt::ControlModifier;
        };
        window->playbackKeyHandler = [this](QKeyEvent& event) {
            playbackKeys.push_back(keyName(event));
            return event.key() == Qt::Key_Space;
        };
    }

    // Shows `shown` active with `focus` focused.
    static void activate(QWidget& shown, QWidget& focus) {
        // Focus is requested only once the window is active, since QApplication::focusWidget()
        // reports a widget of the active window. ASSERT_TRUE leaves this function alone, not the
        // calling test, and needs it to return void.
        shown.show();
        shown.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
        focus.setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            QCoreApplication::processEvents();
            return QApplication::focusWidget() == &focus;
        }));
    }
};

TEST(ReviewKeyWindow, OnlyCtrlShortcutsOfOrdinaryKeysPassWhileAFieldIsClosedForAJoin) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool special;
        bool refused;
    };
    // The rows show that Ctrl alone does not let a key through: a special key is refused even with
    // Ctrl, while an ordinary key with Ctrl passes, with or without Shift.
    const std::vector<Case> cases{
        {Qt::NoModifier, false, true},
        {Qt::ShiftModifier, false, true},
        {Qt::NoModifier, true, true},
        {Qt::ControlModifier, true, true},
        {Qt::ControlModifier, false, false},
        {Qt::ControlModifier | Qt::ShiftModifier, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReviewKeyWindow::refusedWhileFieldClosed(c.modifiers, c.special), c.refused)
            << c.modifiers.toInt() << (c.special ? " special" : " ordinary");
    }
    EXPECT_TRUE(ReviewKeyWindow::isSpecialKey(Qt::Key_Escape));
    EXPECT_TRUE(ReviewKeyWindow::isSpecialKey(Qt::Key_Left));
    EXPECT_FALSE(ReviewKeyWindow::isSpecialKey(Qt::Key_E));
}

TEST(ReviewKeyWindow, WhileAFieldIsClosedForAJoinKeysBeepAndOnlyCtrlShortcutsAndTheFocusedTextFieldGetThem) {
    KeyRig rig;
    KeyRig::activate(*rig.window, *rig.content.button);
    // The window has to be active with the button focused before this is set, because a focused
    // text field would take its keys instead of having them refused.
    rig.window->fieldClosedForJoin = 1;
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool beeps;
    };
    // Ctrl+E must stay the last row. The records are cleared at the start of each pass, so what
    // the check after the loop finds in `shortcuts` comes from the last row only.
    const std::vector<Case> cases{
        {Qt::Key_A, Qt::NoModifier, true},
        {Qt::Key_Escape, Qt::NoModifier, true},
        {Qt::Key_Left, Qt::NoModifier, true},
        {Qt::Key_Down, Qt::NoModifier, true},
        {Qt::Key_Left, Qt::ControlModifier, true},
        {Qt::Key_Space, Qt::NoModifier, true},
        {Qt::Key_E, Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        rig.beeps = 0;
        rig.shortcuts.clear();
        rig.playbackKeys.clear();
        // A click is a press and a release, so exactly one beep for each refused row also shows
        // that the release adds none.
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        const std::string name = QKeySequence(c.modifiers | c.key).toString().toStdString();
        EXPECT_EQ(rig.beeps, c.beeps ? 1 : 0) << name;
        if (c.beeps) {
            EXPECT_TRUE(rig.shortcuts.empty() && rig.playbackKeys.empty()) << name << " reached a handler";
        }
    }
    EXPECT_EQ(rig.shortcuts, std::vector<std::string>{"Ctrl+E"}) << "the shortcut still works";

    // The refusal ends when its condition does.
    rig.beeps = 0;
    // fieldClosedForJoin is still set here; the condition returning false is enough to let Space
    // through. Finding only "Space" in the playback record also shows that the Ctrl+E before it
    // never got that far.
    rig.window->fieldClosedWhile = [] { return false; };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(rig.beeps, 0);
    EXPECT_EQ(rig.playbackKeys, std::vector<std::string>{"Space"});
    rig.window->fieldClosedWhile = [] { return true; };

    // A focused text field takes its keys.
    rig.content.field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return QApplication::focusWidget() == rig.content.field;
    }));
    rig.beeps = 0;
    // The condition is true again, yet typing, Left and Escape all pass without a beep. After "ok"
    // the cursor stands at 2, and Left takes it to 1.
    QTest::keyClicks(rig.content.field, QStringLiteral("ok"));
    QTest::keyClick(rig.content.field, Qt::Key_Left);
    QTest::keyClick(rig.content.field, Qt::Key_Escape);
    EXPECT_EQ(rig.beeps, 0);
    EXPECT_EQ(rig.content.field->text(), QStringLiteral("ok"));
    EXPECT_EQ(rig.content.field->cursorPosition(), 1) << "the arrow moved the cursor";
}

TEST(ReviewKeyWindow, KeysGoToTheShortcutHandlerThenThePlaybackHandlerThenTheFocusedWidget) {
    KeyRig rig;
    std::vector<bool> activations;
    // Set before the window is shown, so that its first activation is recorded too.
    rig.window->onActivationChange = [&](bool active) { activations.push_back(active); };
    KeyRig::activate(*rig.window, *rig.content.field);
    ASSERT_FALSE(activations.empty());
    EXPECT_TRUE(activations.back()) << "the window told it became active";

    // One key for each stage: Ctrl+E stops at the shortcut handler, Space is declined there and
    // taken by the playback handler, and X is declined by both and typed. Had the Space gone on to
    // the field, its text would be " x".
    QTest::keyClick(rig.content.field, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(rig.content.field, Qt::Key_Space);
    QTest::keyClick(rig.content.field, Qt::Key_X);

    EXPECT_EQ(rig.shortcuts.front(), "Ctrl+E");
    // Qt passes an unaccepted key event from a widget up to its parents, so the count matters: the
    // handler must not be asked again on the way up.
    EXPECT_EQ(std::count(rig.shortcuts.begin(), rig.shortcuts.end(), "Ctrl+E"), 1) << "asked once a key";
    EXPECT_EQ(std::count(rig.playbackKeys.begin(), rig.playbackKeys.end(), "Space"), 1);
    EXPECT_EQ(rig.content.field->text(), QStringLiteral("x")) << "the handled keys were consumed";
    EXPECT_EQ(rig.beeps, 0);
}

TEST(ReviewSurface, EmbedsOnceAndEndsTheEmbeddingOnce) {
    KeyRig rig;
    // The plain pointer is kept because the next line moves the window out of the rig; from then
    // on the surface owns it.
    ReviewKeyWindow* own = rig.window.get();
    ReviewSurface surface(std::move(rig.window));
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    int closes = 0;

    EXPECT_EQ(surface.window(), own);
    // embed() takes the content out of the owned window and returns it for the caller to lay out,
    // which is why own->contentView() is null afterwards. From then on window() answers with the
    // host.
    QWidget* content = surface.embed(&host, [&] { ++closes; });
    ASSERT_EQ(content, rig.content.view);
    layout->addWidget(content);
    EXPECT_EQ(surface.window(), &host);
    EXPECT_EQ(own->contentView(), nullptr);
    // The second callback adds 10 instead of 1, so the final count of 1 proves both that this
    // callback was never kept and that the second close() did not run the first one again.
    EXPECT_EQ(surface.embed(&host, [&] { closes += 10; }), nullptr) << "already embedded";

    surface.close();
    surface.close();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(surface.window(), &host) << "the host stays";
}

TEST(ReviewSurface, KeysInTheHostReachTheReviewOnlyWhileItsContentShowsThere) {
    KeyRig rig;
    Content& content = rig.content;
    ReviewSurface surface(std::move(rig.window));
    // The hint keeps an X11 window manager out of handling the host, so showing it does not depend
    // on which one is running, if any.
    QWidget host(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint);
    auto* layout = new QVBoxLayout(&host);
    auto* hostField = new QLineEdit(&host);
    layout->addWidget(hostField);
    layout->addWidget(surface.embed(&host, [] {}));
    host.resize(400, 300);
    KeyRig::activate(host, *content.button);
    // The closed state is set on the owned window although the content now shows in the host: a
    // key pressed in the host is judged by the owned window's state and handlers.
    surface.ownedWindow().fieldClosedForJoin = 1;

    QTest::keyClick(content.button, Qt::Key_A);
    EXPECT_EQ(rig.beeps, 1) << "refused as in the own window";
    // Without this reset the Space would be refused like the A before it and would not reach the
    // playback handler.
    surface.ownedWindow().fieldClosedForJoin.reset();
    QTest::keyClick(content.button, Qt::Key_Space);
    EXPECT_EQ(rig.playbackKeys, std::vector<std::string>{"Space"});

    // Everything that would make the review act is set up again, and only the hidden content keeps
    // it out. The text has a space in it and Ctrl+E follows, so each handler would have recorded
    // something if it had been asked.
    content.view->hide();
    surface.ownedWindow().fieldClosedForJoin = 1;
    rig.beeps = 0;
    rig.playbackKeys.clear();
    rig.shortcuts.clear();
    hostField->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return QApplication::focusWidget() == hostField;
    }));
    QTest::keyClicks(hostField, QStringLiteral("a b"));
    QTest::keyClick(hostField, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(hostField->text(), QStringLiteral("a b"));
    EXPECT_EQ(rig.beeps, 0);
    EXPECT_TRUE(rig.playbackKeys.empty());
    EXPECT_TRUE(rig.shortcuts.empty());
}

}  // namespace ReviewKeyWindowTests
}  // namespace auren
