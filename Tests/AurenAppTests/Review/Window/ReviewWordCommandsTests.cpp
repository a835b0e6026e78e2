#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Window/EditModeBanner.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewRestoreMenu.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWordCommands.hpp"
#include "AurenApp/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenAppTests/Review/Window/ReviewWindowFixture.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren {
namespace ReviewWordCommandsTests {

using apptests::ReviewWindowRig;

TEST(ReviewRestoreMenu, ItemsShowTextsOfFortyCharactersWholeAndCutLongerOnes) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::string forty(40, 'a');
    const std::string umlauts = "\u00E4\u00F6\u00FC\u00E4\u00F6\u00FC\u00E4\u00F6\u00FC\u00E4";  // 10 characters
    const std::vector<Case> cases{
        {forty, forty},
        {forty + "b", std::string(39, 'a') + "\u2026"},
        {umlauts + umlauts + umlauts + umlauts, umlauts + umlauts + umlauts + umlauts},
        {umlauts + umlauts + umlauts + umlauts + "x", umlauts + umlauts + umlauts + "\u00E4\u00F6\u00FC\u00E4\u00F6\u00FC\u00E4\u00F6\u00FC\u2026"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReviewRestoreMenu::itemTitle(ReviewDeletedWords("s", c.text, 65)),
                  TimeFormat::compact(65) + "  Restore Deleted \u201C" + c.shown + "\u201D")
            << c.text;
    }
}

TEST(ReviewRestoreMenu, EachItemRestoresItsSegment) {
    apptests::testApplication();
    std::vector<std::string> chosen;
    const std::unique_ptr<QMenu> menu(ReviewRestoreMenu::make(
        {ReviewDeletedWords("seg-1", "first", 1), ReviewDeletedWords("seg-2", "second", 2)},
        [&](const std::string& segmentID) { chosen.push_back(segmentID); }));
    EXPECT_EQ(menu->title(), "Restore Deleted Words");
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->data().toString(), "seg-2");
    menu->actions()[1]->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"seg-2"}));
}

struct BeepingRig : ReviewWindowRig {
    int beeps = 0;
    BeepingRig() : ReviewWindowRig(false) {
        ReviewWindowServices made = services();
        made.beep = [this] { ++beeps; };
        meeting.open();
        window = ReviewWindow::make("meeting-1", meeting.session, std::nullopt, made);
    }
};

TEST(ReviewWordCommands, RestoringWithNothingToRestoreBeepsAndARefusedRestoreShowsWhy) {
    BeepingRig rig;
    ASSERT_TRUE(rig.playerReady());
    rig.settle();
    ReviewWordCommands commands(*rig.window);
    ASSERT_TRUE(rig.session().wordEdits().deletedWords().empty());
    commands.restoreDeletedWords();
    EXPECT_EQ(rig.beeps, 1);

    // The session refuses a segment without deleted words.
    commands.restoreDeleted("no-such-segment");
    EXPECT_EQ(rig.beeps, 1);
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.window->problem().has_value(); }));
    EXPECT_EQ(rig.window->problem()->rfind("The deleted words were not restored: ", 0), 0u) << *rig.window->problem();
    EXPECT_TRUE(rig.window->wordEdits().unsaved().empty()) << "a restore is never listed as unsaved";
    EXPECT_EQ(rig.window->wordEdits().pendingCount(), 0u);
}

bool pressCtrlE(ReviewWindow& window) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier, QStringLiteral("e"));
    return window.handleKey(press);
}

TEST(ReviewWordCommands, CtrlETogglesEditingAndWhileSavingBeforeACloseOnlyTurnsItOff) {
    struct Case {
        const char* name;
        bool savingBeforeClose;
        bool editingBefore;
        bool editingAfter;
        int beeps;
    };
    const std::vector<Case> cases{
        {"off turns on", false, false, true, 0},
        {"on turns off", false, true, false, 0},
        {"saving, on turns off", true, true, false, 0},
        {"saving, off beeps and stays off", true, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeepingRig rig;
        ASSERT_TRUE(rig.playerReady());
        rig.settle();
        ReviewKeyWindow& own = rig.window->surface().ownedWindow();
        own.show();
        TurnListView& list = *rig.window->turnList();
        if (c.savingBeforeClose) {
            ReviewWordCommands(*rig.window).setEditMode(true);
            list.wordEditor().beginEditing(0, 0, 1, false);
            list.wordEditor().field().setText("we shopped");
            rig.meeting.engine->holdNext = true;
            own.close();
            ASSERT_TRUE(rig.window->wordEdits().closeGate().saving());
        }
        ReviewWordCommands(*rig.window).setEditMode(c.editingBefore);
        EXPECT_TRUE(pressCtrlE(*rig.window));
        EXPECT_EQ(list.editingWords(), c.editingAfter);
        EXPECT_EQ(rig.beeps, c.beeps);
        const auto* banner = own.findChild<QWidget*>(QStringLiteral("editModeBanner"));
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->isVisibleTo(&own), c.editingAfter);
        const auto* label = banner->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(),
                  "Editing \u2014 click a word to change it. Return saves, Esc cancels.");
        if (c.savingBeforeClose) {
            ASSERT_TRUE(rig.pumpUntil([&] { return rig.meeting.engine->isHolding(); }));
            rig.meeting.engine->release();
            ASSERT_TRUE(rig.pumpUntil([&] { return rig.window->closeTask() && rig.window->closeTask()->isFinished(); }));
        }
    }
}

}  // namespace ReviewWordCommandsTests
}  // namespace auren
