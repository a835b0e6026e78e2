/*
 * Drives a shown People pane through clicks, keys and alerts, then compares its lists, status line
 * and controls with the store behind it. Most tests save people, refresh, act, and settle; what is
 * checked between the act and the settle is the pane with its change still waiting, and what
 * follows is the result read back. Since store.load() does not go through the pane, it shows
 * whether a change was really written. The last test compares a picture of the pane with a stored
 * one.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "AurenAppModel/MainWindow/People/PeopleTexts.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "MainWindow/People/PeoplePaneHarness.hpp"
#include "StoredScreenshot.hpp"
#include "Support/LockHolderProcess.hpp"

namespace auren {
namespace PeoplePaneTests {

using apptests::peoplePerson;
using apptests::peopleSample;
using apptests::ShownPeople;

// The titles include the menu's own heading, "Merge Into…", as the first entry, so a menu without
// anyone to merge into still gives one title.
std::vector<std::string> mergeTitles(const PeoplePane& pane) {
    std::vector<std::string> titles;
    for (const QAction* action : pane.mergeMenu()->actions()) titles.push_back(action->text().toStdString());
    return titles;
}

void triggerMerge(const PeoplePane& pane, const std::string& title) {
    for (QAction* action : pane.mergeMenu()->actions()) {
        if (action->text().toStdString() == title) {
            // Triggering the action has the effect of picking the item without opening the menu,
            // whose own event loop would hold up the test.
            action->trigger();
            QCoreApplication::processEvents();
            return;
        }
    }
    ADD_FAILURE() << "no merge item " << title;
}

TEST(PeoplePane, BeforeTheFirstReadAndWithoutAPeopleFile) {
    ShownPeople shown;
    int opened = 0;
    // Counts the calls, so that the click at the end can be shown to ask for the meetings exactly
    // once.
    shown.pane->onOpenMeetings = [&opened] { ++opened; };
    // Until a read: the empty lists, nothing selected, the person's controls off.
    EXPECT_TRUE(shown.pane->splitView()->isVisible());
    EXPECT_FALSE(shown.pane->emptyView()->isVisible());
    EXPECT_EQ(shown.pane->nameLabel()->text().toStdString(), "No person selected");
    EXPECT_FALSE(shown.pane->renameButton()->isEnabled());
    EXPECT_FALSE(shown.pane->forgetPersonButton()->isEnabled());
    EXPECT_TRUE(shown.pane->suggestBox()->isChecked());
    EXPECT_FALSE(shown.pane->suggestBox()->isEnabled());

    // Showing the section starts the read, which waits as a job; the empty view replaces the lists
    // after settle has delivered the result.
    shown.pane->sectionDidShow();
    shown.settle();
    // Reading a store that has no file must not create one.
    EXPECT_FALSE(std::filesystem::exists(shown.store.databaseURL()));
    EXPECT_FALSE(shown.pane->splitView()->isVisible());
    ASSERT_TRUE(shown.pane->emptyView()->isVisible());
    EXPECT_EQ(shown.pane->emptyView()->titleLabel()->text().toStdString(), "No remembered voices");
    EXPECT_TRUE(shown.pane->rememberBox()->isChecked());
    EXPECT_EQ(shown.status(), "");
    shown.pane->emptyView()->button()->click();
    EXPECT_EQ(opened, 1);
}

TEST(PeoplePane, TheListsKeepTheSelectedPersonAcrossAReorder) {
    ShownPeople shown;
    // Ann is used at minute 5 and Bo at minute 9, so Bo belongs above Ann although he is saved
    // second.
    shown.save({peoplePerson("P1", "Ann", 5, {peopleSample("a1", "Standup", 40, true), peopleSample("a2", "Review", 20)},
                             true),
                peoplePerson("P2", "Bo", 9)});
    shown.refresh();
    // The most recently used comes first and is selected by the first read.
    EXPECT_EQ(shown.listed(), (std::vector<std::string>{"Bo", "Ann (you)"}));
    EXPECT_EQ(shown.selectedName(), "Bo");
    // The selected person is left out of the menu, so with Bo selected Ann alone follows the
    // heading.
    EXPECT_EQ(mergeTitles(*shown.pane), (std::vector<std::string>{"Merge Into\u2026", "Ann (you)"}));

    // The mark for the user belongs to the name label and the list, while the titles of the
    // controls use the bare name.
    shown.select("Ann");
    EXPECT_EQ(shown.pane->nameLabel()->text().toStdString(), "Ann (you)");
    EXPECT_EQ(shown.pane->suggestBox()->text().toStdString(), "Suggest Ann in new meetings");
    EXPECT_EQ(shown.pane->forgetPersonButton()->text().toStdString(), "Forget Ann\u2026");
    EXPECT_EQ(shown.sampleColumn(0), (std::vector<std::string>{"Standup", "Review"}));
    EXPECT_EQ(shown.sampleColumn(2), (std::vector<std::string>{"room", "room"}));
    EXPECT_EQ(shown.sampleColumn(3), (std::vector<std::string>{"00:40 \u00b7 weak", "00:20"}));

    // Ann is used later elsewhere: she moves up and stays selected.
    shown.save({peoplePerson("P1", "Ann", 30, {peopleSample("a1", "Standup", 40, true), peopleSample("a2", "Review", 20)},
                             true),
                peoplePerson("P2", "Bo", 9)});
    // The window becoming key starts a read as well. Ann was in row 1 and is now in row 0, so a
    // selection kept by row number would have jumped to Bo.
    shown.pane->sectionWindowDidBecomeKey();
    shown.settle();
    EXPECT_EQ(shown.listed(), (std::vector<std::string>{"Ann (you)", "Bo"}));
    EXPECT_EQ(shown.selectedName(), "Ann");
    // The samples of 40 and 20 seconds add up to 60, shown as 01:00 after their count. The weak
    // one is included in both.
    EXPECT_EQ(shown.pane->peopleTable()->model()->index(0, 1).data().toString().toStdString(), "2 \u00b7 01:00");

    // One person left: nobody to merge into.
    shown.save({peoplePerson("P2", "Bo", 9)});
    shown.refresh();
    EXPECT_EQ(mergeTitles(*shown.pane), (std::vector<std::string>{"Merge Into\u2026"}));
    EXPECT_FALSE(shown.pane->mergePopUp()->isEnabled());
}

TEST(PeoplePane, AnUnreadableStoreKeepsWhatWasShown) {
    ShownPeople shown;
    shown.save({peoplePerson("P1", "Ann", 5)});
    shown.refresh();
    // Broken JSON makes the read fail, unlike the missing file of the first test, which counts as
    // an empty store. The list and the selection must survive the failure.
    testsupport::writeFile(shown.store.databaseURL(), "{ not json");
    shown.refresh();
    EXPECT_EQ(shown.listed(), (std::vector<std::string>{"Ann"}));
    EXPECT_EQ(shown.selectedName(), "Ann");
    EXPECT_EQ(shown.status(), "The people store could not be read.");

    // The next good read replaces the line with the one the store calls for.
    std::filesystem::remove(shown.store.databaseURL());
    shown.save({peoplePerson("P1", "Ann", 5)},
               [](SpeakerProfileDatabase& database) { database.calibrationResetAt = apptests::peopleDay; });
    shown.refresh();
    EXPECT_EQ(shown.status(), PeopleTexts::calibrationOff);
    // save keeps fields it is not told to change, so the reset date has to be cleared here for the
    // line to become empty.
    shown.save({peoplePerson("P1", "Ann", 5)},
               [](SpeakerProfileDatabase& database) { database.calibrationResetAt.reset(); });
    shown.refresh();
    EXPECT_EQ(shown.status(), "");
}

TEST(PeoplePane, AChangesFeedbackOutlivesTheReadsUntilTheNextChange) {
    ShownPeople shown;
    // The reset date gives the status line a text to fall back on, which makes it visible whether
    // feedback or the derived line is shown.
    shown.save({peoplePerson("P1", "Ann", 5, {peopleSample("a1", "Standup", 40), peopleSample("a2", "Review", 20)})},
               [](SpeakerProfileDatabase& database) { database.calibrationResetAt = apptests::peopleDay; });
    shown.refresh();
    EXPECT_EQ(shown.status(), PeopleTexts::calibrationOff);
    // Row 1, column 4 holds the Forget button of the second sample, "Review". The assertion guards
    // the click below against a null button.
    ASSERT_NE(shown.pane->samplesTable()->indexWidget(shown.pane->samplesTable()->model()->index(1, 4)), nullptr);
    qobject_cast<QPushButton*>(shown.pane->samplesTable()->indexWidget(shown.pane->samplesTable()->model()->index(1, 4)))
        ->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.alertText(), "Forget the voice sample from \u201cReview\u201d?");
    EXPECT_EQ(shown.alertInformative(), "Ann stays in People. This cannot be undone.");
    ASSERT_TRUE(shown.answer("Forget"));
    shown.settle();
    EXPECT_EQ(shown.status(), "Forgot one voice sample of Ann.");
    EXPECT_EQ(shown.sampleColumn(0), (std::vector<std::string>{"Standup"}));
    // Both calls ask for a read, and neither may replace the feedback with the derived line.
    shown.pane->sectionDidShow();
    shown.pane->sectionWindowDidBecomeKey();
    shown.settle();
    EXPECT_EQ(shown.status(), "Forgot one voice sample of Ann.");

    // Suggestions give no feedback: the read after them derives the line.
    shown.pane->suggestBox()->click();
    shown.settle();
    // peoplePerson leaves recognitionEnabled at its default, which is off, so one click on the box
    // turns it on in the store.
    EXPECT_TRUE(shown.store.load().profiles.front().recognitionEnabled);
    EXPECT_EQ(shown.status(), PeopleTexts::calibrationOff);
}

// The samples list's Forget buttons, top to bottom; null where a row has none.
std::vector<QPushButton*> forgetButtons(const PeoplePane& pane) {
    // Rows without a button are kept as null, so that an index in the result is also the row in
    // the table.
    std::vector<QPushButton*> buttons;
    const QAbstractItemModel* model = pane.samplesTable()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        buttons.push_back(qobject_cast<QPushButton*>(pane.samplesTable()->indexWidget(model->index(row, 4))));
    }
    return buttons;
}

// The next widget after `widget` that Tab reaches.
QWidget* nextTabStop(QWidget* widget) {
    // The focus chain is a ring, so the walk ends at `widget` itself when nothing else in it
    // accepts focus.
    QWidget* next = widget->nextInFocusChain();
    while (next != widget && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    return next;
}

TEST(PeoplePane, TheSamplesForgetButtonsFollowTheRowsTheChangesAndTheFocusOrder) {
    ShownPeople shown;
    shown.save({peoplePerson("P1", "Ann", 5,
                             {peopleSample("a1", "Standup", 40), peopleSample("a2", "Review", 20),
                              peopleSample("a3", "Planning", 10)}),
                peoplePerson("P2", "Bo", 9, {peopleSample("b1", "Sync", 30)})});
    shown.refresh();
    shown.select("Ann");
    // The pointers hold for the rows shown now. The test fetches them again after each change of
    // person or state, because the table may have put new buttons in the rows.
    std::vector<QPushButton*> buttons = forgetButtons(*shown.pane);
    ASSERT_EQ(buttons.size(), 3U);
    for (QPushButton* button : buttons) {
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text().toStdString(), "Forget");
        EXPECT_TRUE(button->isEnabled());
    }
    // Tab runs through them top to bottom.
    EXPECT_EQ(nextTabStop(buttons[0]), buttons[1]);
    EXPECT_EQ(nextTabStop(buttons[1]), buttons[2]);

    // Another person: one button, which forgets that person's sample.
    shown.select("Bo");
    buttons = forgetButtons(*shown.pane);
    ASSERT_EQ(buttons.size(), 1U);
    ASSERT_NE(buttons[0], nullptr);

    // While a change runs, the buttons cannot be pressed; after it, they can.
    shown.pane->suggestBox()->click();
    ASSERT_TRUE(shown.pane->busy());
    buttons = forgetButtons(*shown.pane);
    ASSERT_EQ(buttons.size(), 1U);
    ASSERT_NE(buttons[0], nullptr);
    EXPECT_FALSE(buttons[0]->isEnabled());
    shown.settle();
    buttons = forgetButtons(*shown.pane);
    ASSERT_EQ(buttons.size(), 1U);
    ASSERT_NE(buttons[0], nullptr);
    EXPECT_TRUE(buttons[0]->isEnabled());
    // The alert's text names "Sync", Bo's sample, which proves that the button belongs to the
    // person shown and not to Ann.
    buttons[0]->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.alertText(), "Forget the voice sample from \u201cSync\u201d?");
}

TEST(PeoplePane, RememberVoicesOffAsksWhetherToForgetAndOnDoesNot) {
    ShownPeople shown;
    shown.save({peoplePerson("P1", "Ann", 5)});
    shown.refresh();
    shown.pane->rememberBox()->click();
    EXPECT_EQ(shown.alertText(), "Also forget the voice data of every meeting?");
    // The box shows the stored state until the change is done.
    EXPECT_TRUE(shown.pane->rememberBox()->isChecked());
    // "Keep" still turns remembering off; it declines the forgetting alone.
    ASSERT_TRUE(shown.answer("Keep"));
    shown.settle();
    EXPECT_EQ(shown.status(), "Remember voices is off.");
    EXPECT_FALSE(shown.store.load().rememberVoices);
    EXPECT_FALSE(shown.pane->rememberBox()->isChecked());

    // Turning it on again has nothing to ask, so the change is queued at once. The box stays clear
    // until settle has stored and read the new state.
    shown.pane->rememberBox()->click();
    EXPECT_EQ(shown.pane->openAlert(), nullptr);
    EXPECT_FALSE(shown.pane->rememberBox()->isChecked());
    shown.settle();
    EXPECT_TRUE(shown.pane->rememberBox()->isChecked());
    EXPECT_EQ(shown.status(), "Remember voices is on.");

    // The save replaces the people and leaves rememberVoices on, so the next click turns it off
    // again. With one sample stored, the question now includes the count.
    shown.save({peoplePerson("P1", "Ann", 5, {peopleSample("a1", "Standup", 40)})});
    shown.refresh();
    shown.pane->rememberBox()->click();
    EXPECT_EQ(shown.alertText(), "Also forget the 1 saved voice sample and the voice data of every meeting?");
    ASSERT_TRUE(shown.answer("Forget"));
    shown.settle();
    EXPECT_EQ(shown.status(), "Remember voices is off; every voice was forgotten.");
    EXPECT_TRUE(shown.sampleColumn(0).empty());
    EXPECT_EQ(shown.store.load().sampleCount(), 0U);
    EXPECT_FALSE(shown.store.load().rememberVoices);
}

TEST(PeoplePane, MergeMovesTheSamplesAndRenameIgnoresABlankName) {
    ShownPeople shown;
    // Ann, used last at minute 9, is selected by the first read, which makes her the one who is
    // merged away.
    shown.save({peoplePerson("P1", "Ann", 9, {peopleSample("a1", "Standup", 40), peopleSample("a2", "Review", 20)}),
                peoplePerson("P2", "Bo", 5, {peopleSample("b1", "Planning", 30)})});
    shown.refresh();
    ASSERT_EQ(shown.selectedName(), "Ann");
    triggerMerge(*shown.pane, "Bo");
    EXPECT_EQ(shown.alertText(), "Merge Ann into Bo?");
    EXPECT_EQ(shown.alertInformative(),
              "They are one person: Ann's voice samples move to Bo, and Ann is removed from People. Meetings keep "
              "their names.");
    ASSERT_TRUE(shown.answer("Merge"));
    shown.settle();
    EXPECT_EQ(shown.status(), "Merged Ann into Bo.");
    EXPECT_EQ(shown.listed(), (std::vector<std::string>{"Bo"}));
    const SpeakerProfileDatabase stored = shown.store.load();
    ASSERT_EQ(stored.profiles.size(), 1U);
    EXPECT_EQ(stored.profiles.front().displayName, "Bo");
    // Ann's two samples join Bo's one, which makes three.
    EXPECT_EQ(stored.profiles.front().samples.size(), 3U);

    shown.pane->renameButton()->click();
    EXPECT_EQ(shown.alertText(), "Rename Bo");
    ASSERT_NE(shown.pane->alertField(), nullptr);
    EXPECT_EQ(shown.pane->alertField()->text().toStdString(), "Bo");
    // Spaces and a tab alone count as blank: answering "Rename" then queues no job, and the
    // earlier status line stays because no change has begun.
    shown.pane->alertField()->setText(QStringLiteral(" \t  "));
    ASSERT_TRUE(shown.answer("Rename"));
    EXPECT_TRUE(shown.jobs.empty());
    EXPECT_FALSE(shown.pane->busy());
    EXPECT_EQ(shown.status(), "Merged Ann into Bo.");

    shown.pane->renameButton()->click();
    // The ends are trimmed and the inner run of three spaces becomes one, which gives "Bob Stone".
    shown.pane->alertField()->setText(QStringLiteral("  Bob   Stone "));
    ASSERT_TRUE(shown.answer("Rename"));
    shown.settle();
    EXPECT_EQ(shown.store.load().profiles.front().displayName, "Bob Stone");
    EXPECT_EQ(shown.listed(), (std::vector<std::string>{"Bob Stone"}));
    // A rename has no feedback of its own. The line of the merge is gone, and without a reset
    // calibration there is none to derive.
    EXPECT_EQ(shown.status(), "");
}

TEST(PeoplePane, DeleteAsksToForgetThePersonAndNothingStartsWhileAChangeRuns) {
    ShownPeople shown;
    shown.save({peoplePerson("P1", "Ann", 9, {peopleSample("a1", "Standup", 40)}), peoplePerson("P2", "Bo", 5)});
    shown.refresh();
    QTest::keyClick(shown.pane->peopleTable(), Qt::Key_Delete);
    EXPECT_EQ(shown.alertText(), "Forget Ann?");
    EXPECT_EQ(shown.alertInformative(), PeopleTexts::forgetPersonText(1));
    ASSERT_TRUE(shown.answer("Forget"));
    // The change waits off the main thread: the pane is busy.
    ASSERT_TRUE(shown.pane->busy());
    EXPECT_EQ(shown.status(), "Saving\u2026");
    EXPECT_FALSE(shown.pane->forgetAllButton()->isEnabled());
    // While busy the Delete key beeps and opens no alert. Calling forgetAllVoices directly is
    // ignored without a beep, so the count stays at 1.
    QTest::keyClick(shown.pane->peopleTable(), Qt::Key_Delete);
    EXPECT_EQ(shown.beeps, 1);
    EXPECT_EQ(shown.pane->openAlert(), nullptr);
    shown.pane->forgetAllVoices();
    EXPECT_EQ(shown.pane->openAlert(), nullptr);
    EXPECT_EQ(shown.beeps, 1);
    // Still the first change alone; neither attempt queued a second one.
    EXPECT_EQ(shown.jobs.size(), 1U);

    shown.settle();
    EXPECT_EQ(shown.status(), "Forgot Ann.");
    EXPECT_EQ(shown.listed(), (std::vector<std::string>{"Bo"}));
    EXPECT_TRUE(shown.pane->forgetAllButton()->isEnabled());
}

TEST(PeoplePane, ALockHeldByAnotherProcessLeavesTheStoreAsItWas) {
    ShownPeople shown;
    shown.save({peoplePerson("P1", "Ann", 9, {peopleSample("a1", "Standup", 40)})});
    shown.refresh();
    const SpeakerProfileDatabase before = shown.store.load();
    // The lock is taken after the save and the read, since the save writes through the same store
    // and could meet the lock itself.
    testsupport::LockHolderProcess holder(shown.store.directory() / "profiles.lock");
    shown.pane->forgetAllButton()->click();
    EXPECT_EQ(shown.alertText(), "Forget all voices?");
    ASSERT_TRUE(shown.answer("Forget All Voices"));
    shown.settle();
    EXPECT_EQ(shown.status(), "People are being saved by another Murmel window or command; try again.");
    // Comparing the whole database, not just the samples, shows that a refused change wrote no
    // part of itself.
    EXPECT_EQ(shown.store.load(), before);
    EXPECT_FALSE(shown.pane->busy());
}

TEST(PeoplePane, ResultsThatComeLateAreDropped) {
    ShownPeople shown;
    shown.save({peoplePerson("P1", "Ann", 5)});
    // refresh on the pane, without the harness's settle, leaves the read in the queue. Two calls
    // give two waiting reads whose order the test can turn around.
    shown.pane->refresh();
    shown.save({peoplePerson("P1", "Ann", 5), peoplePerson("P2", "Bo", 9)});
    shown.pane->refresh();
    ASSERT_EQ(shown.jobs.size(), 2U);
    // The later read ends first; the earlier one, reading the store as it is
    // by then, is not shown over it.
    std::function<void()> earlier = std::move(shown.jobs.front());
    shown.jobs.pop_front();
    shown.settle();
    EXPECT_EQ(shown.listed(), (std::vector<std::string>{"Bo", "Ann"}));
    // Bo is removed from the store before the earlier read runs. If its result were shown, the
    // list would lose him, so a list that still has both proves it was dropped.
    shown.save({peoplePerson("P1", "Ann", 5)});
    earlier();
    shown.settle();
    EXPECT_EQ(shown.listed(), (std::vector<std::string>{"Bo", "Ann"}));

    // A pane closed while its change runs: the change still reaches the store.
    shown.refresh();
    QTest::keyClick(shown.pane->peopleTable(), Qt::Key_Delete);
    ASSERT_TRUE(shown.answer("Forget"));
    ASSERT_EQ(shown.jobs.size(), 1U);
    // Deleting the child also takes it out of the window, which therefore does not delete it
    // again. The pointer is cleared for the harness's destructor.
    delete shown.pane;
    shown.pane = nullptr;
    shown.settle();
    EXPECT_TRUE(shown.store.load().profiles.empty());
}

TEST(PeoplePaneScreenshot, TwoPeopleLookAsStored) {
    apptests::testApplication();
    apptests::useFixedLook();
    // The zone and the locale are fixed so that dates and numbers in the picture do not vary with
    // the machine. adoptDefault takes ownership of the zone.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    {
        // The block ends the pane's life before the locale is put back, so nothing is drawn in a
        // mixed state.
        ShownPeople shown(QSize(820, 520));
        shown.save({peoplePerson("P1", "Ann Lee", 9,
                                 {peopleSample("a1", "Weekly sync", 42), peopleSample("a2", "Design review", 12, true)},
                                 true),
                    peoplePerson("P2", "Bo Stone", 5, {peopleSample("b1", "Planning", 95)})});
        shown.refresh();
        // A focus frame or a blinking cursor would make the picture differ from run to run.
        if (QWidget* focused = shown.window.focusWidget()) focused->clearFocus();
        QCoreApplication::processEvents();
        // The stored picture: Tests/Fixtures/AurenApp/people.png.
        apptests::expectLooksAsStored(shown.pane->grab().toImage(), "people");
    }
    icu::Locale::setDefault(locale, status);
}

}  // namespace PeoplePaneTests
}  // namespace auren
