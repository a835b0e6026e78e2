/*
 * Sends hand-made drag, drop and key events to the drop view and checks what it accepts,
 * highlights and hands to its owner's callbacks. The drag helpers deliver their events
 * synchronously, so acceptance can be read from the event right after sending, without a real
 * drag. Sorting dropped data and recognising the share key are tested as plain functions of their
 * input. The last test needs a shown, active window, because there the view competes with a menu
 * shortcut for the same key.
 */
#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Reading/Row/ReadingDropView.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReadingDropViewTests {

// A drag over the view at its centre; answers whether the view took it.
bool dragEnters(ReadingDropView& view, const QMimeData& data) {
    // Copy and move are both offered, and the drag counts as taken only if the event is accepted
    // with copy as its action. A view that accepted a move could make the source remove what was
    // dragged.
    QDragEnterEvent event(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
    return event.isAccepted() && event.dropAction() == Qt::CopyAction;
}

bool dragMoves(ReadingDropView& view, const QMimeData& data) {
    // Another point than the one used for entering, as in a drag that goes on over the view.
    QDragMoveEvent event(QPoint(60, 60), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
    return event.isAccepted() && event.dropAction() == Qt::CopyAction;
}

bool drops(ReadingDropView& view, const QMimeData& data) {
    QDropEvent event(QPointF(60, 60), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
    // The action is not looked at here; acceptance alone tells whether the drop was taken.
    return event.isAccepted();
}

// Whether any pixel of the view's drawing differs from the plain window.
bool drawsAFrame(ReadingDropView& view) {
    // Compares a single place with the centre: in a view of 200 by 120 pixels, the pixel
    // `highlightInset` from the left edge at height 60 against the one at (100, 60). This works as
    // long as the frame runs through that inset and leaves the centre plain. grab() draws the view
    // without a shown window.
    const QImage drawn = view.grab().toImage();
    const QColor plain = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    return drawn.pixelColor(view.highlightInset, drawn.height() / 2) != plain;
}

TEST(ReadingDropView, OnlyAnAcceptedDragHighlightsAndADropAsksTheOwner) {
    apptests::testApplication();
    ReadingDropView view;
    view.resize(200, 120);
    QMimeData text;
    text.setText(QStringLiteral("Call me Ishmael."));

    // No `accepts`, or one that refuses: no highlight, no operation, also
    // while the drag moves.
    EXPECT_FALSE(dragEnters(view, text));
    EXPECT_FALSE(view.highlighted());
    int asked = 0;
    // Counts its calls and refuses. One enter and one move follow, and the count has to be 1 after
    // both.
    view.accepts = [&](const QMimeData&) {
        ++asked;
        return false;
    };
    EXPECT_FALSE(dragEnters(view, text));
    EXPECT_FALSE(dragMoves(view, text));
    EXPECT_FALSE(view.highlighted());
    EXPECT_FALSE(drawsAFrame(view));
    EXPECT_EQ(asked, 1) << "a moving drag is not asked about again";

    // Accepted: highlighted while over the view, the frame drawn, off again
    // when it leaves.
    view.accepts = [&](const QMimeData& data) { return data.hasText(); };
    EXPECT_TRUE(dragEnters(view, text));
    EXPECT_TRUE(view.highlighted());
    EXPECT_TRUE(dragMoves(view, text));
    EXPECT_TRUE(drawsAFrame(view));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.highlighted());
    EXPECT_FALSE(drawsAFrame(view));

    // The drop ends the highlight; without `onDrop` it is refused.
    EXPECT_TRUE(dragEnters(view, text));
    // The highlight has to go even though the drop is refused, or the view would stay lit after
    // the drag is over.
    EXPECT_FALSE(drops(view, text));
    EXPECT_FALSE(view.highlighted());
    std::optional<std::string> dropped;
    view.onDrop = [&](const QMimeData& data) {
        dropped = data.text().toStdString();
        return true;
    };
    EXPECT_TRUE(dragEnters(view, text));
    EXPECT_TRUE(drops(view, text));
    EXPECT_EQ(dropped, "Call me Ishmael.");
    EXPECT_FALSE(view.highlighted());
    view.onDrop = [](const QMimeData&) { return false; };
    EXPECT_FALSE(drops(view, text));
}

TEST(ReadingDropView, ItemsSplitFilesFromLinksAndTakeTextOnlyWithoutThem) {
    apptests::testApplication();
    QMimeData both;
    // A link stands between two files, to show that each list keeps the order of the data. The
    // text repeats the link and has to be left out, since data with URLs gives no text.
    both.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/ann/Moby Dick.pdf")),
                  QUrl(QStringLiteral("https://example.com/a")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"))});
    both.setText(QStringLiteral("https://example.com/a"));
    // The fields are files, links and text. Files come out as plain local paths, with the space in
    // the name unescaped.
    EXPECT_EQ(ReadingDropView::items(both),
              (ReadingDropView::Items{
                  {"/home/ann/Moby Dick.pdf", "/tmp/b.txt"}, {"https://example.com/a"}, std::nullopt}));
    QMimeData text;
    text.setText(QStringLiteral("Some words"));
    EXPECT_EQ(ReadingDropView::items(text), (ReadingDropView::Items{{}, {}, "Some words"}));
    EXPECT_EQ(ReadingDropView::items(QMimeData()), ReadingDropView::Items{});
}

TEST(ReadingDropView, TheShareKeyIsCtrlShiftSWithNoOtherModifier) {
    apptests::testApplication();
    struct Case {
        std::string name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool counts;
    };
    // X11's Shift, Lock (Caps Lock) and Control bits.
    constexpr quint32 capsLockNative = 0x1 | 0x2 | 0x4;
    // The cases vary the text on purpose: Ctrl+S may arrive as the control character 0x13 (the
    // code of S, 83, minus 64), as a letter or as nothing. The answer has to come from the key and
    // the modifiers. The keypad flag is ignored, while Alt and Meta rule the key out.
    const std::vector<Case> cases{
        {"Ctrl+Shift+S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("\x13"), true},
        {"with Caps Lock", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("S"), true},
        {"on the keypad", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier, QString(), true},
        {"with Alt", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, QString(), false},
        {"with Meta", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier, QString(), false},
        {"without Shift", Qt::Key_S, Qt::ControlModifier, QString(), false},
        {"without Ctrl", Qt::Key_S, Qt::ShiftModifier, QStringLiteral("S"), false},
        {"another letter", Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, QString(), false},
    };
    for (const Case& test : cases) {
        // The native values are the same in all cases, also where Shift or Ctrl is missing from
        // Qt's modifiers or the letter is D. A check built on them would fail those cases.
        const QKeyEvent event(QEvent::KeyPress, test.key, test.modifiers, 39, 0x73, capsLockNative, test.text);
        EXPECT_EQ(ReadingDropView::isShareKey(event), test.counts) << test.name;
    }
}

TEST(ReadingDropView, TheShareKeyGoesToThePaneFirstThenToTheMenuItem) {
    apptests::testApplication();
    QWidget window;
    auto* view = new ReadingDropView;
    auto* list = new QWidget(view);
    // A plain QWidget takes no focus by default, and the keys have to start in a child of the
    // view, as they do from a list inside the pane.
    list->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(view);
    // A menu item of the same key, as the window's menu bar has.
    auto* menuItem = new QAction(QStringLiteral("Share\u2026"), &window);
    menuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // A shortcut works only once its action belongs to a widget, here the window.
    window.addAction(menuItem);
    int menuShares = 0;
    QObject::connect(menuItem, &QAction::triggered, [&] { ++menuShares; });
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    // The shortcut and the focus both need the active window, so the keys are sent only after this
    // has been reached.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 30000));

    // No pane callback: the menu item answers.
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(menuShares, 1);

    int paneShares = 0;
    // Captured by reference, so the test changes the callback's answer without replacing it.
    bool handles = false;
    view->onShareKey = [&] {
        ++paneShares;
        return handles;
    };
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(paneShares, 1);
    EXPECT_EQ(menuShares, 2) << "a pane that does not handle the key leaves it to the menu item";

    handles = true;
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(paneShares, 2);
    // Still 2: a key the pane has handled must not trigger the menu item as well, or one press
    // would share twice.
    EXPECT_EQ(menuShares, 2);

    // Other modifiers never reach the pane.
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(paneShares, 2);
}

}  // namespace ReadingDropViewTests
}  // namespace auren
