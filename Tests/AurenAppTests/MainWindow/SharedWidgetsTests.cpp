#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Widgets/CardView.hpp"
#include "AurenApp/MainWindow/Widgets/FittingScrollArea.hpp"
#include "AurenApp/MainWindow/Widgets/Hairline.hpp"
#include "AurenApp/MainWindow/Widgets/HelpPopoverButton.hpp"
#include "AurenApp/MainWindow/Widgets/OverflowRowView.hpp"
#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"
#include "AurenApp/MainWindow/Widgets/WrappingRowView.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace SharedWidgetsTests {

// A view of a fixed size.
QWidget* boxOf(int width, int height) {
    apptests::testApplication();
    auto* box = new QFrame;
    box->setFixedSize(width, height);
    return box;
}

// A window whose column holds `top` above a stretch, `width` wide.
struct Column {
    bool applicationMade = (apptests::testApplication(), true);
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    QSize asked;

    Column(QWidget* top, int width, int height) {
        apptests::testApplication();
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(top);
        layout->addStretch(1);
        // Past the window manager, which would answer a resize in its own
        // time (a late answer to the previous size undoing the next one).
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        asked = QSize(width, height);
        window.resize(asked);
        window.show();
        settle();
    }
    void resize(int width, int height) {
        asked = QSize(width, height);
        window.resize(asked);
        settle();
    }
    // Every answer of the display server read and the size asked for in place.
    void settle() {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QGuiApplication::sync();
        QCoreApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == asked; }, 30000));
        layout->activate();
    }
};

TEST(WrappingRowView, WrapsViewsThatDoNotFitAndGrowsByTheirRows) {
    QWidget* first = boxOf(100, 20);
    QWidget* second = boxOf(100, 20);
    QWidget* third = boxOf(100, 20);
    auto* row = new WrappingRowView({first, second, third}, 8, 6);
    EXPECT_EQ(row->heightForWidth(250), 46);
    EXPECT_EQ(row->heightForWidth(316), 20);
    EXPECT_EQ(row->heightForWidth(315), 46);

    Column column(row, 250, 300);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 100, 20));
    EXPECT_EQ(second->geometry(), QRect(108, 0, 100, 20));
    EXPECT_EQ(third->geometry(), QRect(0, 26, 100, 20));
    EXPECT_EQ(row->height(), 46);

    // Wide enough, one row; narrow again, two.
    column.resize(400, 300);
    EXPECT_EQ(third->geometry(), QRect(216, 0, 100, 20));
    EXPECT_EQ(row->height(), 20);
    column.resize(250, 300);
    EXPECT_EQ(row->height(), 46);

    // A hidden view takes no place: the third moves up beside the first.
    second->hide();
    column.settle();
    EXPECT_EQ(third->geometry(), QRect(108, 0, 100, 20));
    EXPECT_EQ(row->height(), 20);
    second->show();
    column.settle();
    EXPECT_EQ(second->geometry(), QRect(108, 0, 100, 20));
    EXPECT_EQ(third->geometry(), QRect(0, 26, 100, 20));

    // A view wider than the row keeps a row of its own.
    auto* lone = new WrappingRowView({boxOf(300, 10), boxOf(50, 10)}, 8, 6);
    EXPECT_EQ(lone->heightForWidth(200), 26);
    delete lone;
}

// A control of a fixed size.
template <class Control>
Control* sized(Control* control, int width, int height) {
    control->setFixedSize(width, height);
    return control;
}

TEST(OverflowRowView, KeepsOneLineAndOffersWhatDoesNotFitInItsOverflowMenu) {
    apptests::testApplication();
    auto* first = sized(new QPushButton(QStringLiteral("A")), 100, 40);
    auto* menuButton = sized(new QToolButton, 60, 40);
    menuButton->setText(QStringLiteral("Choices"));
    auto* choices = new QMenu(menuButton);
    choices->addAction(QStringLiteral("One choice"));
    menuButton->setMenu(choices);
    auto* search = sized(new QLineEdit, 80, 40);
    auto* last = sized(new QPushButton(QStringLiteral("Last")), 50, 40);
    last->setCheckable(true);
    int clicks = 0;
    QObject::connect(last, &QPushButton::clicked, last, [&] { ++clicks; });
    auto* row = new OverflowRowView({{first}, {menuButton}, {nullptr}, {search, true}, {last}}, 8);
    QToolButton* more = row->overflowButton();
    const int button = more->sizeHint().width();

    // Wide enough: everything on one line, the stretch before the field.
    Column column(row, 400, 120);
    EXPECT_EQ(row->height(), 40);
    EXPECT_FALSE(more->isVisible());
    EXPECT_EQ(first->geometry(), QRect(0, 0, 100, 40));
    EXPECT_EQ(menuButton->geometry(), QRect(108, 0, 60, 40));
    EXPECT_EQ(search->geometry(), QRect(262, 0, 80, 40));
    EXPECT_EQ(last->geometry(), QRect(350, 0, 50, 40));

    // Narrower: the last control leaves the line for the overflow button.
    const int narrow = 100 + 60 + 80 + 3 * 8 + 8 + button;
    column.resize(narrow, 120);
    EXPECT_EQ(row->height(), 40);
    EXPECT_TRUE(menuButton->isVisible());
    EXPECT_FALSE(last->isVisible());
    ASSERT_TRUE(more->isVisible());
    EXPECT_EQ(more->geometry().right(), narrow - 1);
    EXPECT_EQ(row->overflowed(), std::vector<QWidget*>({last}));

    // One pixel less: the menu button goes too; the pinned field stays.
    column.resize(narrow - 1, 120);
    EXPECT_EQ(row->overflowed(), std::vector<QWidget*>({menuButton, last}));
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(search->isVisible());
    column.resize(80 + 2 * 8 + button + 10, 120);
    EXPECT_EQ(row->overflowed(), std::vector<QWidget*>({first, menuButton, last}));
    EXPECT_TRUE(search->isVisible());

    // The overflow menu: the button's menu as a submenu, a button as an item
    // that clicks it.
    QMenu* overflowMenu = more->menu();
    ASSERT_NE(overflowMenu, nullptr);
    Q_EMIT overflowMenu->aboutToShow();
    const QList<QAction*> items = overflowMenu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text().toStdString(), "A");
    EXPECT_EQ(items[1]->menu(), choices);
    EXPECT_EQ(items[1]->text().toStdString(), "Choices");
    EXPECT_TRUE(items[2]->isCheckable());
    items[2]->trigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(last->isChecked());

    // Wide again: all back on the line. A view its owner hides takes no
    // place and is not offered.
    column.resize(400, 120);
    EXPECT_FALSE(more->isVisible());
    EXPECT_TRUE(first->isVisible() && menuButton->isVisible() && last->isVisible());
    menuButton->hide();
    column.resize(narrow - 1, 120);
    EXPECT_FALSE(menuButton->isVisible());
    EXPECT_TRUE(row->overflowed().empty()) << "without it the rest fits";
    EXPECT_FALSE(more->isVisible());
}

TEST(FittingScrollArea, FitsItsWidgetToTheAreaAndScrollsOnlyPastItsLeastSize) {
    apptests::testApplication();
    // A 100-pixel box over a part that may shrink to 40 and a row of three
    // 100-pixel views that wraps.
    auto* content = new QWidget;
    content->setMinimumWidth(200);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(boxOf(100, 100));
    auto* middle = new QFrame;
    middle->setMinimumHeight(40);
    middle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(middle, 1);
    auto* row = new WrappingRowView({boxOf(100, 20), boxOf(100, 20), boxOf(100, 20)}, 8, 6);
    column->addWidget(row);
    auto* area = new FittingScrollArea;
    area->setWidget(content);
    // The area fills its window.
    Column window(area, 400, 300);
    window.layout->setStretch(0, 1);
    window.layout->setStretch(1, 0);
    window.settle();
    const auto fitted = [&] {
        window.settle();
        return QTest::qWaitFor([&] {
            return content->width() == std::max(area->viewport()->width(), 200) &&
                   content->height() == std::max(area->viewport()->height(), area->leastHeight(content->width()));
        });
    };

    // Room enough: as large as the area, the middle taking what is left.
    ASSERT_TRUE(fitted());
    EXPECT_EQ(content->size(), area->viewport()->size());
    EXPECT_EQ(middle->height(), 300 - 100 - 20);
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());

    // Low: the middle gives way down to its least height, nothing scrolls.
    window.resize(400, 170);
    ASSERT_TRUE(fitted());
    EXPECT_EQ(content->height(), 170);
    EXPECT_EQ(middle->height(), 50);
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());

    // Lower than the least height, and narrower than 200 (the row wraps onto
    // three lines): it scrolls both ways, with nothing drawn over anything.
    window.resize(150, 120);
    ASSERT_TRUE(fitted());
    EXPECT_EQ(content->width(), 200);
    EXPECT_EQ(area->leastHeight(200), 100 + 40 + 3 * 20 + 2 * 6);
    EXPECT_EQ(content->height(), area->leastHeight(200));
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_EQ(middle->geometry(), QRect(0, 100, 200, 40));
    EXPECT_EQ(row->geometry().top(), 140);
}

TEST(Hairline, IsOnePixelHighAtAnyWindowHeight) {
    apptests::testApplication();
    Hairline* line = hairline();
    Column column(line, 320, 120);
    for (const int height : {120, 700, 40}) {
        SCOPED_TRACE(height);
        column.resize(320, height);
        EXPECT_EQ(line->height(), 1);
        EXPECT_EQ(line->width(), 320);
    }
    // It does not stretch in a layout that has room to give.
    auto* only = new QVBoxLayout;
    QWidget window;
    window.setLayout(only);
    only->addWidget(hairline());
    window.resize(200, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    only->activate();
    EXPECT_EQ(only->itemAt(0)->widget()->height(), 1);
}

TEST(HelpPopoverButton, ShowsItsTextWrappedAtMost320PixelsWide) {
    apptests::testApplication();
    const std::string longText =
        "\u21e7-click or drag for more words of the same turn. Return saves, \u2325Return saves and adds it to the "
        "word list, Tab saves and edits the next word, Esc cancels. Return at the start of a word (\u2190 first) "
        "splits the turn before it; at its end (\u2192 first), after it. Space still plays and pauses.";
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new HelpPopoverButton(longText, "Editing keys");
    auto* shortButton = new HelpPopoverButton("Return saves.", "Saving");
    layout->addWidget(button);
    layout->addWidget(shortButton);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_EQ(button->toolTip().toStdString(), longText);
    EXPECT_EQ(button->accessibleDescription().toStdString(), longText);
    EXPECT_EQ(button->accessibleName().toStdString(), "Editing keys");
    EXPECT_EQ(button->popover(), nullptr);

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(button->popover(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->popover()->isVisible(); }));
    QLabel* label = button->popoverLabel();
    EXPECT_EQ(label->text().toStdString(), longText);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->width(), HelpPopoverButton::maximumTextWidth);
    EXPECT_GT(label->height(), 3 * label->fontMetrics().height()) << "the long text is not wrapped";
    button->popover()->close();

    // A short text keeps one line, narrower than the limit.
    QTest::mouseClick(shortButton, Qt::LeftButton);
    ASSERT_NE(shortButton->popover(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortButton->popover()->isVisible(); }));
    EXPECT_LT(shortButton->popoverLabel()->width(), HelpPopoverButton::maximumTextWidth);
    EXPECT_LT(shortButton->popoverLabel()->height(), 2 * shortButton->popoverLabel()->fontMetrics().height());
    shortButton->popover()->close();
}

TEST(SymbolImage, DrawsBundledSymbolsByNameAndNothingForOthers) {
    apptests::testApplication();
    for (const char* name : {"waveform", "mic", "clock", "book", "person.2", "sidebar.left", "play.fill",
                             "exclamationmark.triangle.fill", "xmark.circle.fill"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SymbolImage::exists(name));
        const QImage image = SymbolImage::pixmap(name, 32, Qt::red).toImage();
        ASSERT_EQ(image.size(), QSize(32, 32));
        // Drawn in the colour asked for, somewhere.
        bool red = false;
        for (int y = 0; y < 32 && !red; ++y) {
            for (int x = 0; x < 32 && !red; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                red = pixel.alpha() > 200 && pixel.red() > 200 && pixel.green() < 60;
            }
        }
        EXPECT_TRUE(red);
    }
    EXPECT_FALSE(SymbolImage::exists("no.such.symbol"));
    EXPECT_TRUE(SymbolImage::pixmap("no.such.symbol", 32, Qt::red).isNull());
    EXPECT_TRUE(SymbolImage::icon("no.such.symbol", Qt::red).isNull());
}

TEST(CardView, DrawsARoundedBorderInTheSeparatorColourAroundTheControlBackground) {
    apptests::testApplication();
    CardView card;
    QPalette palette = card.palette();
    palette.setColor(QPalette::Mid, QColor(255, 0, 0));
    palette.setColor(QPalette::Base, QColor(0, 0, 255));
    palette.setColor(QPalette::Window, QColor(0, 255, 0));
    card.setPalette(palette);
    card.setAutoFillBackground(true);
    card.resize(100, 60);
    const QImage image = card.grab().toImage();
    // The border in the middle of the top edge, the inside, and the corner
    // left outside the rounding.
    EXPECT_EQ(image.pixelColor(50, 0).red(), 255);
    EXPECT_EQ(image.pixelColor(50, 30), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 255, 0));
}

}  // namespace SharedWidgetsTests
}  // namespace auren
