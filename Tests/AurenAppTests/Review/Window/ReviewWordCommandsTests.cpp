/*
 * Checks the commands on a turn's words: the menu that restores deleted words, the switch for edit
 * mode, and the term that a saved correction can add to the word list. The plain rules, such as
 * item titles and the choice of a term, are called directly with tables of cases. The rest runs on
 * a real window whose services or hooks are replaced so that beeps and added terms are recorded.
 * BeepingRig keeps the scripted engine, which can hold a save midway, while TermRig saves through
 * the real queue, because an offer appears only once an edit has been saved.
 */
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Window/EditModeBanner.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Window/ReviewRestoreMenu.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewKeys.hpp"
#include "AurenApp/Review/Window/ReviewWordCommands.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenAppTests/Review/Window/ReviewWindowFixture.hpp"
#include "AurenMeetingTests/Workspace/Review/WordSavingReview.hpp"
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
    // Each of these letters takes two bytes in UTF-8, so four copies are 40 characters but 80
    // bytes. The cases with them fail if the limit is counted in bytes or if a cut falls inside a
    // letter.
    const std::string umlauts = "\u00E4\u00F6\u00FC\u00E4\u00F6\u00FC\u00E4\u00F6\u00FC\u00E4";  // 10 characters
    // The ellipsis counts towards the limit: 40 characters stay whole, while 41 become the first
    // 39 and the ellipsis, which makes 40 again.
    const std::vector<Case> cases{
        {forty, forty},
        {forty + "b", std::string(39, 'a') + "\u2026"},
        {umlauts + umlauts + umlauts + umlauts, umlauts + umlauts + umlauts + umlauts},
        {umlauts + umlauts + umlauts + umlauts + "x", umlauts + umlauts + umlauts + "\u00E4\u00F6\u00FC\u00E4\u00F6\u00FC\u00E4\u00F6\u00FC\u2026"},
    };
    for (const Case& c : cases) {
        // The expected time comes from the same formatter as the title, so this pins where the
        // time stands and not how 65 seconds are written.
        EXPECT_EQ(ReviewRestoreMenu::itemTitle(ReviewDeletedWords("s", c.text, 65)),
                  TimeFormat::compact(65) + "  Restore Deleted \u201C" + c.shown + "\u201D")
            << c.text;
    }
}

TEST(ReviewRestoreMenu, EachItemRestoresItsSegment) {
    // A menu is a widget and needs the application object first. There is no rig in this test that
    // would make it.
    apptests::testApplication();
    std::vector<std::string> chosen;
    const std::unique_ptr<QMenu> menu(ReviewRestoreMenu::make(
        {ReviewDeletedWords("seg-1", "first", 1), ReviewDeletedWords("seg-2", "second", 2)},
        [&](const std::string& segmentID) { chosen.push_back(segmentID); }));
    EXPECT_EQ(menu->title(), "Restore Deleted Words");
    ASSERT_EQ(menu->actions().size(), 2);
    // Each action carries its segment's ID as data. Triggering the second item and not the first
    // shows that the callback gets the ID of the chosen item.
    EXPECT_EQ(menu->actions()[1]->data().toString(), "seg-2");
    menu->actions()[1]->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"seg-2"}));
}

struct BeepingRig : ReviewWindowRig {
    int beeps = 0;
    // The base is told not to open anything, because the beep has to be among the services before
    // the window is made from them. The body then does the two steps the base left out, opening
    // the meeting first, since the window takes its session.
    BeepingRig() : ReviewWindowRig(false) {
        ReviewWindowServices made = services();
        made.beep = [this] { ++beeps; };
        meeting.open();
        window = ReviewWindow::make("meeting-1", meeting.session, std::nullopt, made);
    }
};

// Two different failures: with nothing to restore the command beeps at once and starts no work,
// while a segment the session refuses gives a message later and no further beep.
TEST(ReviewWordCommands, RestoringWithNothingToRestoreBeepsAndARefusedRestoreShowsWhy) {
    BeepingRig rig;
    ASSERT_TRUE(rig.playerReady());
    rig.settle();
    ReviewWordCommands& commands = rig.window->wordCommands();
    ASSERT_TRUE(rig.session().wordEdits().deletedWords().empty());
    commands.restoreDeletedWords();
    EXPECT_EQ(rig.beeps, 1);

    // The session refuses a segment without deleted words.
    commands.restoreDeleted("no-such-segment");
    EXPECT_EQ(rig.beeps, 1);
    // The refusal comes back through the session's task, so it shows only after pumping. Just the
    // start of the message is compared, as the session's own reason follows it.
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.window->problem().has_value(); }));
    EXPECT_EQ(rig.window->problem()->rfind("The deleted words were not restored: ", 0), 0u) << *rig.window->problem();
    EXPECT_TRUE(rig.window->wordEdits().unsaved().empty()) << "a restore is never listed as unsaved";
    EXPECT_EQ(rig.window->wordEdits().pendingCount(), 0u);
}

// Hands the key straight to the handler, so neither focus nor a shown window matters. The result
// says whether the key was taken, which the tests expect even when the command is refused with a
// beep.
bool pressCtrlE(ReviewWindow& window) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier, QStringLiteral("e"));
    return ReviewKeys(window).handleKey(press);
}

TEST(ReviewWordCommands, CtrlETogglesEditingAndWhileSavingBeforeACloseOnlyTurnsItOff) {
    struct Case {
        const char* name;
        bool savingBeforeClose;
        bool editingBefore;
        bool editingAfter;
        int beeps;
    };
    // The four cases differ in what the key may still do. Once the window is saving before a
    // close, edit mode can be left but not entered, and trying to enter it gives the one beep.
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
        // Closing with a changed word in the open field starts a save. The engine is told
        // beforehand to hold it, so the close gate stays in its saving state while the key is
        // pressed.
        if (c.savingBeforeClose) {
            rig.window->wordCommands().setEditMode(true);
            list.wordEditor().beginEditing(0, 0, 1, false);
            list.wordEditor().field().setText("we shopped");
            rig.meeting.engine->holdNext = true;
            own.close();
            ASSERT_TRUE(rig.window->wordEdits().closeGate().saving());
        }
        // Set after the close began, because the preparation above needed edit mode on whatever
        // the case starts with.
        rig.window->wordCommands().setEditMode(c.editingBefore);
        EXPECT_TRUE(pressCtrlE(*rig.window));
        EXPECT_EQ(list.editingWords(), c.editingAfter);
        EXPECT_EQ(rig.beeps, c.beeps);
        const auto* banner = own.findChild<QWidget*>(QStringLiteral("editModeBanner"));
        ASSERT_NE(banner, nullptr);
        // isVisibleTo asks whether the banner would show if the window did, so the answer holds
        // even when the window itself is hidden.
        EXPECT_EQ(banner->isVisibleTo(&own), c.editingAfter);
        const auto* label = banner->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(),
                  "Editing \u2014 click a word to change it. Return saves, Esc cancels.");
        // The held save is let go and the close runs to its end before the rig is destroyed. The
        // wait for isHolding comes first, since the save reaches the engine only while the
        // executor is pumped.
        if (c.savingBeforeClose) {
            ASSERT_TRUE(rig.pumpUntil([&] { return rig.meeting.engine->isHolding(); }));
            rig.meeting.engine->release();
            ASSERT_TRUE(rig.pumpUntil([&] { return rig.window->closeTask() && rig.window->closeTask()->isFinished(); }));
        }
    }
}

}  // namespace ReviewWordCommandsTests
}  // namespace auren

namespace auren {
namespace ReviewWordCommandsTests {

TEST(ReviewWordCommands, CtrlEWhileWordEditingIsBlockedBeepsWhenOffAndTurnsItOffWhenOn) {
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "not editing");
        BeepingRig rig;
        rig.settle();
        TurnListView& list = *rig.window->turnList();
        // Edit mode is set before the block is put in place, so the pass that starts with editing
        // on really has something to turn off.
        rig.window->wordCommands().setEditMode(editing);
        // Marking the transcript as changed is enough to block word editing. Leaving edit mode is
        // still allowed and silent; only the attempt to enter it beeps, and in both passes the
        // button ends unchecked.
        rig.session().state().snapshot.transcriptChanged = true;
        ASSERT_TRUE(rig.session().editability().wordEditingBlocked());
        EXPECT_TRUE(pressCtrlE(*rig.window));
        EXPECT_FALSE(list.editingWords());
        EXPECT_EQ(rig.beeps, editing ? 0 : 1);
        EXPECT_FALSE(rig.window->bars().editButton()->isChecked());
        const auto* banner = rig.window->surface().ownedWindow().findChild<QWidget*>(QStringLiteral("editModeBanner"));
        ASSERT_NE(banner, nullptr);
        const auto* label = banner->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(),
                  "Editing \u2014 click a word to change it. Return saves, Esc cancels.");
    }
}

// A review window whose session saves words through the real queue engine,
// with word-list hooks the test answers and records.
struct TermRig : ReviewWindowRig {
    // This rig's window works on the session in here, not on the one of the base's meeting, which
    // is never opened. The base still supplies the clock, the fake engines and the other services.
    testsupport::WordSavingReview saving{apptests::TurnListFixture::turns()};
    std::optional<std::vector<std::string>> listed;  // the list's heard-as spellings of any term
    std::vector<std::pair<std::string, std::optional<std::string>>> added;

    TermRig() : ReviewWindowRig(false) {
        saving.open(env);
        ReviewWindowServices made = services();
        // Every word counts as known, so a term cannot qualify by being missing from the
        // dictionary. KubeCon is offered below all the same and upgrades is not: the form of the
        // word decides between them.
        made.isDictionaryWord = [](const std::string&) { return true; };
        window = ReviewWindow::make("meeting-1", saving.session, std::nullopt, made);
        run();
        // The hooks belong to the window and can be replaced only once it exists. They read and
        // write this rig's members when called, so a test may set the listed spellings after the
        // rig is built.
        window->wordListHeardAs = [this](const std::string&) { return listed; };
        window->addWordListTerm = [this](const std::string& term, const std::optional<std::string>& heardAs) {
            added.emplace_back(term, heardAs);
            return "Added \u201c" + term + "\u201d for the test.";
        };
    }
    ~TermRig() {
        // The window goes before the members its hooks point to and before the session it uses.
        // The run after it lets tasks that are still queued finish, and the base's destructor then
        // finds no window left to release.
        window.reset();
        run();
    }
    // Two executors are in play, the saving session's and the rig's. The base's pumpUntil runs
    // only the rig's, so a wait for this session has to go through here.
    void run() {
        saving.review.main->runUntilIdle();
        meeting.main->runUntilIdle();
    }
    // Types `text` over the first row's word `word` and saves it.
    bool save(std::size_t word, const std::string& text, bool addTerm) {
        TurnWordEditor& editor = window->turnList()->wordEditor();
        window->wordCommands().setEditMode(true);
        editor.beginEditing(0, word, word, false);
        // The field does not open when the word cannot be edited. Returning false fails the test
        // at its call instead of typing into a closed field.
        if (!editor.wordEdit()) return false;
        editor.field().setText(QString::fromStdString(text));
        editor.commit(addTerm, TurnWordEditor::Advance::none);
        return testsupport::waitUntil([&] {
            run();
            QCoreApplication::processEvents();
            // The save is over only when the window has no pending edit and the queue neither
            // holds an operation nor is still draining. Tests read offers and added terms right
            // after this, so stopping earlier could miss them.
            return window->wordEdits().pendingCount() == 0 && saving.editQueue().operations().empty() && !saving.editQueue().draining();
        });
    }
    bool offers() const {
        // The offer is recognised by its action's name and not by its text, so the footer's
        // wording can change without touching the tests.
        for (const ReviewWindow::Notice& notice : window->bars().shownNotices()) {
            if (notice.action == "addOfferedTerm") return true;
        }
        return false;
    }
};

TEST(ReviewWordCommands, ASavedEditOffersItsTermOrAddsItAtOnceWithAltReturn) {
    // The first row's words: "we shipped the Kubernetes upgrade on Friday ...".
    struct Case {
        const char* name;
        std::string typed;
        bool addTerm;
        std::optional<std::vector<std::string>> listed;
        bool offered;
        bool addedAtOnce;
    };
    // The word replaced is upgrade, and this spelling differs from it only in case. It counts as
    // already listed and stops the offer, whereas ungrade, one letter off, does not.
    const std::vector<std::string> sameInOtherCase{"UpGrade"};
    const std::vector<Case> cases{
        {"a new term is offered", "KubeCon", false, std::nullopt, true, false},
        {"listed with another spelling", "KubeCon", false, std::vector<std::string>{"ungrade"}, true, false},
        {"listed with the same spelling in other case", "KubeCon", false, sameInOtherCase, false, false},
        {"Alt+Return adds at once, even when listed", "KubeCon", true, sameInOtherCase, false, true},
        {"a plain dictionary word teaches nothing", "upgrades", false, std::nullopt, false, false},
        {"a deletion never offers", "", false, std::nullopt, false, false},
        {"a deletion with Alt+Return adds nothing", "", true, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TermRig rig;
        rig.listed = c.listed;
        // Words are counted from zero, so 4 is upgrade: we 0, shipped 1, the 2, Kubernetes 3,
        // upgrade 4.
        ASSERT_TRUE(rig.save(4, c.typed, c.addTerm));
        EXPECT_FALSE(rig.window->problem()) << *rig.window->problem();
        EXPECT_EQ(rig.offers(), c.offered);
        if (c.addedAtOnce) {
            ASSERT_EQ(rig.added.size(), 1U);
            EXPECT_EQ(rig.added.front().first, c.typed);
            // The word that stood there becomes the heard-as spelling, so the list learns that
            // upgrade was heard where KubeCon was meant.
            EXPECT_EQ(rig.added.front().second, std::optional<std::string>("upgrade"));
            EXPECT_EQ(rig.window->notice(), "Added \u201c" + c.typed + "\u201d for the test.") << "the hook's text";
        } else {
            EXPECT_TRUE(rig.added.empty());
        }
        if (!c.offered) continue;
        // The footer's Add takes the offer to the word list.
        QPushButton* add = nullptr;
        for (QPushButton* button : rig.window->bars().notices()->findChildren<QPushButton*>()) {
            if (button->text().startsWith(QStringLiteral("Add"))) add = button;
        }
        ASSERT_NE(add, nullptr);
        // The click calls the hook directly, so the result is read without a pump. Taking the
        // offer also has to remove it, or the same term could be added twice.
        add->click();
        ASSERT_EQ(rig.added.size(), 1U);
        EXPECT_EQ(rig.added.front(), (std::pair<std::string, std::optional<std::string>>("KubeCon", "upgrade")));
        EXPECT_FALSE(rig.offers());
        EXPECT_EQ(rig.window->notice(), "Added \u201cKubeCon\u201d for the test.");
    }
}

TEST(ReviewWordCommands, TheTermOfAnEditIsTheTypedTextWithAltReturnAndOnlyATermWorthLearningOtherwise) {
    // Answers true for a known word, which here is every word but zorblax. The comparison is
    // exact, so Zorblax from the first case counts as unknown only if it is looked up in lower
    // case.
    const auto unknownWords = [](const std::string& word) { return word != "zorblax"; };
    struct Case {
        const char* name;
        ReviewWordEdit edit;
        bool add;
        std::optional<ReviewWordCommands::Term> term;
    };
    // Words in typed go before those in meant, and a missing typedHeard gives no spelling at all,
    // not the edit's heard text. A heard text that differs from the term only in case is dropped
    // too, as it would teach nothing. Alt+Return skips the question whether a term is worth
    // learning, but punctuation alone is refused even then.
    const std::vector<Case> cases{
        {"a word the dictionary does not know", {.heard = "sorry blacks", .meant = "Zorblax"}, false,
         ReviewWordCommands::Term{"Zorblax", "sorry blacks"}},
        {"an ordinary word", {.heard = "shopped", .meant = "shipped"}, false, std::nullopt},
        {"typed words win over the meant ones", {.heard = "x", .meant = "x", .typed = "McKinsey", .typedHeard = "mckenzie"},
         false, ReviewWordCommands::Term{"McKinsey", "mckenzie"}},
        {"typed without a heard text", {.heard = "x", .meant = "x", .typed = "McKinsey"}, false,
         ReviewWordCommands::Term{"McKinsey", std::nullopt}},
        {"Alt+Return takes any typed words", {.heard = "shopped", .meant = "shipped"}, true,
         ReviewWordCommands::Term{"shipped", "shopped"}},
        {"the same words heard give no heard-as spelling", {.heard = "mckinsey", .meant = "McKinsey"}, false,
         ReviewWordCommands::Term{"McKinsey", std::nullopt}},
        {"nothing but punctuation", {.heard = "a", .meant = "!?"}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReviewWordCommands::wordListTerm(c.edit, c.add, unknownWords), c.term) << c.name;
    }
}

}  // namespace ReviewWordCommandsTests
}  // namespace auren
