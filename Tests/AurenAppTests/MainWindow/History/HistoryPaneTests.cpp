/*
 * Checks the history pane from its pure text and width rules up to whole interactions in a shown
 * window. The first tests call functions that need no pane and run tables of cases through them.
 * The later ones push records into a pane, act through keys, clicks or its methods, and compare
 * the rows, the selection, the detail view and the requests logged by the owner. Confirmed actions
 * take two steps, since the pane opens an alert first and acts once it is answered. The last test
 * covers the separate placeholder pane.
 */
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitterHandle>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AurenApp/MainWindow/History/HistoryDetailView.hpp"
#include "AurenApp/MainWindow/History/HistoryRowDelegate.hpp"
#include "AurenApp/MainWindow/History/HistoryPane.hpp"
#include "AurenApp/MainWindow/History/HistorySplitView.hpp"
#include "AurenApp/MainWindow/History/PlaceholderPane.hpp"
#include "AurenApp/MainWindow/History/RerunComparisonView.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "MainWindow/History/HistoryPaneHarness.hpp"

namespace auren {
namespace HistoryPaneTests {

using apptests::dictation;
using apptests::historyDate;
using apptests::rerunReport;
using apptests::ShownPane;
using apptests::ShownWidget;

TEST(HistoryPaneTexts, EmptyStatesTakeTheFirstConditionThatHolds) {
    const std::string plural = "3 dictations were recorded by a newer Murmel and are not shown here. Clear History\u2026 "
                               "deletes them.";
    // Several cases set more than one condition to fix the precedence: unreadable, then hidden
    // records, then history off, then dictation off, then plain "no dictations". The second case
    // has all four and still reports the unreadable file; `{false, 1, false, true}` reports the
    // hidden record although both history and dictation are off.
    const struct {
        bool unreadable;
        std::int64_t hidden;
        bool recording;
        bool dictationOff;
        std::optional<std::string> title;
        std::string text;
        std::optional<std::string> action;
    } cases[] = {
        {false, 0, true, false, "No dictations yet",
         "Hold Right Alt in any app, speak, and release. Each dictation you finish appears here.", std::nullopt},
        {true, 3, false, true, "History could not be read",
         "It may still keep dictations on this computer; Clear History\u2026 deletes them.", std::nullopt},
        {false, 1, false, true, std::nullopt,
         "1 dictation was recorded by a newer Murmel and is not shown here. Clear History\u2026 deletes it.",
         std::nullopt},
        {false, 3, true, false, std::nullopt, plural, std::nullopt},
        {false, 0, false, true, "History is off", "Turn it on in Settings \u203a Dictation history.", std::nullopt},
        {false, 0, true, true, "Dictation is off",
         "Turn it on, then hold Right Alt in any app, speak, and release. Each dictation you finish appears here.",
         "Turn On Dictation"},
    };
    for (const auto& each : cases) {
        const SectionEmptyView::Content content =
            HistoryPane::emptyContent(each.unreadable, each.hidden, each.recording, each.dictationOff, "Right Alt");
        EXPECT_EQ(content.title, each.title) << each.text;
        EXPECT_EQ(content.text, each.text);
        EXPECT_EQ(content.action, each.action);
        // A button is prominent exactly when there is one, which in this table is the "Dictation
        // is off" case.
        EXPECT_EQ(content.prominent, each.action.has_value());
    }
}

TEST(HistoryPaneTexts, ClearTargetCountsWhatWouldBeDeleted) {
    // Nothing kept and nothing unreadable means there is nothing to clear, so there is no target
    // to describe.
    EXPECT_EQ(HistoryPane::clearTarget(0, false), std::nullopt);
    const struct {
        std::int64_t count;
        bool unreadable;
        std::string phrase;
        std::string sentence;
    } cases[] = {
        {0, true, "what the history file keeps (it could not be read)",
         "Whatever the history file keeps is deleted; it could not be read, so it may hold dictations."},
        {1, false, "the 1 dictation already kept", "All 1 dictation kept on this computer are deleted, with their audio."},
        {8, true, "the 8 dictations already kept", "All 8 dictations kept on this computer are deleted, with their audio."},
    };
    // A known count wins over the unreadable flag: 8 with an unreadable file is still worded as 8
    // dictations. The vaguer wording is for a count of 0.
    for (const auto& each : cases) {
        const auto target = HistoryPane::clearTarget(each.count, each.unreadable);
        ASSERT_TRUE(target.has_value()) << each.count;
        EXPECT_EQ(target->phrase, each.phrase);
        EXPECT_EQ(target->sentence, each.sentence);
    }
}

TEST(HistoryPaneTexts, ListWidthStaysWithinTheRoomLeft) {
    // When space is short the list leaves 241 beside it: 600 - 241 = 359 for a preferred 500, and
    // 400 - 241 = 159 with no preference. A pane of 380 would leave 139, so the floor of 150
    // applies. With plenty of room a preference of 180 is raised to 200.
    const struct {
        std::optional<double> preferred;
        double pane;
        int width;
    } cases[] = {{std::nullopt, 1000, 360}, {std::nullopt, 500, 220}, {std::nullopt, 400, 159},
                 {std::nullopt, 380, 150},  {180, 1000, 200},          {301, 1000, 301}, {500, 600, 359}};
    for (const auto& each : cases) {
        EXPECT_EQ(HistoryPane::listWidth(each.preferred, each.pane, 1), each.width) << each.pane;
    }
}

TEST(HistoryPaneTexts, ADragKeepsTheListBetweenItsLimits) {
    // The upper limit is the pane less 241, as in 1000 - 241 = 759, and the lower one is normally
    // 200. At 441 both meet at 200. Below that the lower limit follows the upper one down, 400
    // giving 159 for both, until 150 stops them: 300 - 241 is just 59. The pair thus stays
    // ordered, and a narrow pane cannot be dragged at all.
    const struct {
        double pane;
        std::pair<int, int> limits;
    } cases[] = {{1000, {200, 759}}, {441, {200, 200}}, {400, {159, 159}}, {300, {150, 150}}};
    for (const auto& each : cases) EXPECT_EQ(HistoryPane::dragLimits(each.pane, 1), each.limits) << each.pane;
}

TEST(HistoryPane, AnEmptyHistorySaysWhyAndTurnsDictationOn) {
    ShownPane shown;
    // No records are pushed in this test; the empty state has to follow this setter alone.
    shown.pane->setDictationOff(true);
    shown.settle();
    EXPECT_FALSE(shown.pane->emptyView()->isHidden());
    EXPECT_EQ(shown.pane->emptyView()->titleLabel()->text().toStdString(), "Dictation is off");
    ASSERT_FALSE(shown.pane->emptyView()->button()->isHidden());
    QTest::mouseClick(shown.pane->emptyView()->button(), Qt::LeftButton);
    // The click asks the owner and no more. The pane's text changes later, when
    // `setDictationOff(false)` reports the new state.
    EXPECT_EQ(shown.owner.turnOns, 1);
    EXPECT_TRUE(shown.pane->detail()->emptyLabel()->isHidden()) << "the detail has nothing to say then";
    shown.pane->setDictationOff(false);
    shown.settle();
    EXPECT_EQ(shown.pane->emptyView()->titleLabel()->text().toStdString(), "No dictations yet");
    // The key's name comes from the owner's `shortcutTitle` action.
    EXPECT_NE(shown.pane->emptyView()->textLabel()->text().toStdString().find("Right Alt"), std::string::npos);
}

TEST(HistoryPane, ListsRecordsByDayAndClearHistoryCountsHiddenOnes) {
    ShownPane shown;
    // Pushed oldest first, at 9, 10 and 11 o'clock, while the expected rows run newest first: the
    // pane does the ordering.
    for (int i = 0; i < 3; ++i) shown.records.push_back(dictation("Today " + std::to_string(i), "Notes", std::nullopt, historyDate(2026, 3, 5, 9 + i, 0)));
    shown.records.push_back(dictation("Yesterday one", "Mail", std::nullopt, historyDate(2026, 3, 4, 10, 0)));
    shown.records.push_back(dictation("Older one", "Mail", std::nullopt, historyDate(2026, 2, 20, 10, 0)));
    // Three hidden records on top of the five listed make the 8 that the alert names below. That
    // the list also has 8 rows, five records and three headings, is a coincidence.
    shown.push(3);
    EXPECT_EQ(shown.rowTexts(), (std::vector<std::string>{"# Today", "Today 2", "Today 1", "Today 0", "# Yesterday",
                                                          "Yesterday one", "# Friday, February 20", "Older one"}));
    EXPECT_TRUE(shown.pane->emptyView()->isHidden());
    // Nothing has been selected by the test yet: the first push selects the newest dictation, in
    // row 1 below its heading.
    EXPECT_EQ(shown.selectedText(), "Today 2");
    // A heading cannot be selected.
    shown.pane->table()->selectRow(0);
    EXPECT_EQ(shown.selectedText(), "Today 2");
    QTest::mouseClick(shown.pane->clearButton(), Qt::LeftButton);
    ASSERT_NE(shown.pane->openAlert(), nullptr);
    EXPECT_EQ(shown.pane->openAlert()->informativeText().toStdString(),
              "All 8 dictations kept on this computer are deleted, with their audio. Text already written into other "
              "apps stays there.");
    // Cancelling must leave the owner uncalled and the button usable, so the same alert is opened
    // a second time and confirmed.
    EXPECT_TRUE(shown.answer("Cancel"));
    EXPECT_EQ(shown.owner.clears, 0);
    QTest::mouseClick(shown.pane->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(shown.answer("Clear History"));
    EXPECT_EQ(shown.owner.clears, 1);
}

TEST(HistoryPane, SearchFoldsCaseAndAccents) {
    ShownPane shown;
    shown.records = {dictation("Meet at the café", "Notes", std::nullopt, historyDate(2026, 3, 5, 9, 0)),
                     dictation("Buy bread", "Notes", std::nullopt, historyDate(2026, 3, 5, 10, 0))};
    shown.push();
    // The counts include the "Today" heading: 3 is the heading with both dictations, 2 the heading
    // with the café one. A query of blanks filters nothing. The last query spells é as e plus a
    // combining accent and must match the single character in the record.
    const struct {
        const char* query;
        std::size_t rows;
    } cases[] = {{"   ", 3}, {"CAFE", 2}, {"café", 2}, {"Cafe\u0301", 2}};
    for (const auto& each : cases) {
        shown.pane->searchField()->setText(QString::fromUtf8(each.query));
        shown.settle();
        EXPECT_EQ(shown.rowTexts().size(), each.rows) << each.query;
        EXPECT_TRUE(shown.pane->emptyView()->isHidden());
    }
    // No match leaves no rows, so the list shows its empty text. Unlike with an empty history, the
    // detail view keeps its own hint, because there are dictations to select.
    shown.pane->searchField()->setText(QStringLiteral("xyz"));
    shown.settle();
    EXPECT_FALSE(shown.pane->emptyView()->isHidden());
    EXPECT_EQ(shown.pane->emptyView()->textLabel()->text().toStdString(), "No dictations match \u201cxyz\u201d.");
    EXPECT_EQ(shown.pane->detail()->emptyLabel()->text().toStdString(), "Select a dictation to see it here.");
    EXPECT_FALSE(shown.pane->detail()->emptyLabel()->isHidden());
}

TEST(HistoryPane, DeleteSelectsTheNextOlderDictation) {
    // B goes to the next older row of the same day. C is the last of its day, so the selection
    // skips the "Yesterday" heading to D. E has nothing older and falls back to the first
    // dictation, A, not to its neighbour D.
    const struct {
        const char* deleted;
        const char* selected;
    } cases[] = {{"B", "C"}, {"C", "D"}, {"E", "A"}};
    for (const auto& each : cases) {
        // A new pane for each case, since a deletion changes the records the next case would start
        // from.
        ShownPane shown;
        shown.records = {dictation("A", "Notes", std::nullopt, historyDate(2026, 3, 5, 11, 0)),
                         dictation("B", "Notes", std::nullopt, historyDate(2026, 3, 5, 10, 0)),
                         dictation("C", "Notes", std::nullopt, historyDate(2026, 3, 5, 9, 0)),
                         dictation("D", "Notes", std::nullopt, historyDate(2026, 3, 4, 11, 0)),
                         dictation("E", std::nullopt, std::nullopt, historyDate(2026, 3, 4, 10, 0))};
        shown.push();
        shown.select(each.deleted);
        QTest::keyClick(shown.pane->table(), Qt::Key_Delete);
        ASSERT_NE(shown.pane->openAlert(), nullptr);
        EXPECT_EQ(shown.pane->openAlert()->text().toStdString(), "Delete this dictation?");
        // The answer runs the whole chain before it returns: the owner logs the removal, the
        // record is erased and the shorter list is pushed, so the selection can be checked at
        // once.
        EXPECT_TRUE(shown.answer("Delete"));
        ASSERT_EQ(shown.owner.removed.size(), 1u);
        EXPECT_EQ(shown.selectedText(), each.selected) << "after deleting " << each.deleted;
    }
}

TEST(HistoryPane, AReloadWithoutTheSelectedRecordSelectsTheFirst) {
    ShownPane shown;
    shown.records = {dictation("A", "Notes", std::nullopt, historyDate(2026, 3, 5, 11, 0)),
                     dictation("B", "Notes", std::nullopt, historyDate(2026, 3, 5, 10, 0))};
    shown.push();
    shown.select("B");
    // The same records again: a reload must find B by itself and not jump to the top.
    shown.push();
    EXPECT_EQ(shown.selectedText(), "B");
    // B vanishes without a deletion in the pane, as when something else removes it. The selection
    // then goes to the first row.
    shown.records.pop_back();
    shown.push();
    EXPECT_EQ(shown.selectedText(), "A");
}

TEST(HistoryPane, ADictationChangedAfterItWasShownIsPaintedInItsNewState) {
    ShownPane shown;
    shown.records.push_back(dictation("Send it tomorrow", "Notes", std::nullopt, historyDate(2026, 3, 5, 9, 0)));
    shown.push();
    KeyTableView* const table = shown.pane->table();
    // Worked out anew at each call from the model's current data, so the same lambda serves before
    // and after the change. Row 0 is the day heading, which puts the dictation in row 1.
    const auto badge = [&] {
        const QModelIndex row = table->model()->index(1, 0);
        return HistoryRowDelegate::layout(table->visualRect(row), table->font(), row).badge;
    };
    EXPECT_TRUE(badge().isEmpty());
    // Same record, same id, same text: the outcome is all that differs, so a pane that compared
    // less than that would keep the old row.
    shown.records[0].outcome.kind = DictationRecord::OutcomeKind::unverified;
    shown.push();
    ASSERT_FALSE(badge().isEmpty());
    // The badge's rectangle is in viewport coordinates and is used directly for pixels of the
    // grabbed image, which matches at a device pixel ratio of 1.
    const QImage painted = table->viewport()->grab().toImage();
    int orange = 0;
    // `bottom()` and `right()` of a QRect are the last row and column inside it, hence `<=`.
    for (int y = badge().top(); y <= badge().bottom(); ++y) {
        for (int x = badge().left(); x <= badge().right(); ++x) {
            const QColor pixel = painted.pixelColor(x, y);
            // A range and not one exact colour, because antialiased edges blend the orange with
            // what lies around it.
            if (pixel.red() > 200 && pixel.green() > 110 && pixel.green() < 180 && pixel.blue() < 80) ++orange;
        }
    }
    EXPECT_GT(orange, 0) << "the row shows its new badge, in orange";
}

TEST(HistoryPane, CopyTakesTheUnwrittenPartAndReportsAFailedClipboard) {
    ShownPane shown;
    DictationRecord partial = dictation("Write all of this", "Notes", std::nullopt, historyDate(2026, 3, 5, 11, 0));
    // With an unwritten part set, a plain copy takes "of this" and not the whole text.
    partial.unwritten = "of this";
    shown.records = {partial};
    shown.push();
    shown.pane->copySelected(false);
    EXPECT_EQ(shown.owner.copies, (std::vector<std::string>{"of this"}));
    EXPECT_EQ(shown.pane->detail()->feedback()->text().toStdString(), "Copied the part not written.");
    // Not fixed: Copy As Heard is disabled and does nothing.
    EXPECT_FALSE(shown.pane->detail()->copyHeardButton()->isEnabled());
    // Called directly, past the disabled button, to show that the method itself refuses a
    // dictation with no text as heard.
    shown.pane->copySelected(true);
    EXPECT_EQ(shown.owner.copies.size(), 1u);
    shown.owner.clipboardWorks = false;
    // The owner logs this attempt as well and then reports failure, so the feedback is what tells
    // the two outcomes apart.
    shown.pane->copySelected(false);
    EXPECT_EQ(shown.pane->detail()->feedback()->text().toStdString(), "Clipboard write failed.");
}

TEST(HistoryPane, CopyKeysOfTheListAndReturnReachTheSelectedDictation) {
    ShownPane shown;
    // The third argument is the text as heard. `fixed` has one that differs from its final text;
    // `plain` has none.
    const DictationRecord fixed = dictation("Send it tomorrow", "Mail", "send it to Morrow", historyDate(2026, 3, 5, 11, 0));
    const DictationRecord plain = dictation("Plain words", "Mail", std::nullopt, historyDate(2026, 3, 5, 10, 0));
    shown.records = {fixed, plain};
    shown.push();
    shown.pane->table()->setFocus();
    // `fixed` is the newest and so already selected. Ctrl+C takes its final text, Ctrl+Shift+C the
    // text as heard.
    QTest::keyClick(shown.pane->table(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(shown.pane->table(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown.owner.copies, (std::vector<std::string>{"Send it tomorrow", "send it to Morrow"}));
    EXPECT_EQ(shown.pane->detail()->feedback()->text().toStdString(), "Copied the text as heard.");
    shown.select("Plain words");
    EXPECT_TRUE(shown.pane->copyAction()->isEnabled());
    EXPECT_FALSE(shown.pane->copyAsHeardAction()->isEnabled());
    shown.pane->table()->setFocus();
    // Return moves the keyboard focus from the list into the text of the detail view.
    QTest::keyClick(shown.pane->table(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), shown.pane->detail()->text());
}

TEST(HistoryPane, WriteClipboardPutsTheTextOnTheClipboard) {
    // This test builds no pane, so it has to make the application itself before using the
    // clipboard. It replaces what the clipboard held; the check mark shows that text outside ASCII
    // survives.
    apptests::testApplication();
    EXPECT_TRUE(HistoryPane::writeClipboard("Copied from History ✓"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Copied from History ✓");
}

TEST(HistoryPane, RunAgainRunsOnceAndKeepsItsResultUnderItsDictation) {
    ShownPane shown;
    const DictationRecord first = dictation("send it to Morrow", "Mail", std::nullopt, historyDate(2026, 3, 5, 11, 0));
    const DictationRecord second = dictation("Other", "Mail", std::nullopt, historyDate(2026, 3, 5, 10, 0));
    shown.records = {first, second};
    // No such file is needed: the pane must be given a path to offer a rerun, and the owner here
    // logs the request without opening anything.
    shown.owner.audio[first.id] = "/nonexistent/first.m4a";
    shown.push();
    ASSERT_EQ(shown.selectedText(), first.text);
    QTest::mouseClick(shown.pane->detail()->runAgainButton(), Qt::LeftButton);
    EXPECT_FALSE(shown.pane->detail()->runAgainButton()->isEnabled());
    // Bypasses the button, which is disabled by now, to check that the method also ignores a
    // second request during a run.
    shown.pane->runAgain();
    ASSERT_EQ(shown.owner.reruns.size(), 1u) << "a second Run Again while one runs";
    EXPECT_FALSE(shown.pane->detail()->comparison()->isHidden());
    shown.select(second.text);
    EXPECT_TRUE(shown.pane->detail()->comparison()->isHidden());
    // The run ends while the other dictation is selected. Its result must not appear there, but be
    // held for the first one and shown when that is selected again.
    shown.owner.reruns[0].second(rerunReport("send it to Morrow", "send it tomorrow"));
    shown.settle();
    EXPECT_TRUE(shown.pane->detail()->comparison()->isHidden());
    shown.select(first.text);
    EXPECT_FALSE(shown.pane->detail()->comparison()->isHidden());
    EXPECT_EQ(shown.pane->detail()->comparison()->status()->text().toStdString(),
              "The text would be written differently now.");
    shown.pane->copyNewResult();
    EXPECT_EQ(shown.owner.copies.back(), "send it tomorrow");
    // Updating needs a confirmation too. The report then goes to the owner under the first
    // dictation's id, and the comparison closes.
    QTest::mouseClick(shown.pane->detail()->comparison()->updateButton(), Qt::LeftButton);
    EXPECT_TRUE(shown.answer("Update History"));
    ASSERT_EQ(shown.owner.updates.size(), 1u);
    EXPECT_EQ(shown.owner.updates[0].first, first.id);
    EXPECT_TRUE(shown.pane->detail()->comparison()->isHidden());
    EXPECT_EQ(shown.pane->detail()->feedback()->text().toStdString(), "History updated.");
}

TEST(HistoryPane, AFailedRunShowsItsSentence) {
    ShownPane shown;
    const DictationRecord record = dictation("Hello", "Mail", std::nullopt, historyDate(2026, 3, 5, 11, 0));
    shown.records = {record};
    shown.owner.audio[record.id] = "/nonexistent/hello.m4a";
    shown.push();
    shown.pane->runAgain();
    ASSERT_EQ(shown.owner.reruns.size(), 1u);
    // An outcome is either a report or, as here, a sentence that says why the run failed. The pane
    // puts "Run Again failed: " before it and lets the user try again.
    shown.owner.reruns[0].second(std::string("The audio of this dictation is no longer on this computer."));
    shown.settle();
    EXPECT_EQ(shown.pane->detail()->comparison()->status()->text().toStdString(),
              "Run Again failed: The audio of this dictation is no longer on this computer.");
    EXPECT_TRUE(shown.pane->detail()->runAgainButton()->isEnabled());
}

TEST(HistoryPane, OnlyADragOfTheDividerStoresTheListWidth) {
    ShownPane shown(QSize(1000, 600));
    // The window has no margins, so the pane is 1000 wide and gets the default of 360.
    EXPECT_EQ(shown.pane->split()->sizes().front(), 360);
    // Handle 1 is the divider between the two parts; a QSplitter keeps its handle 0 hidden.
    QSplitterHandle* handle = shown.pane->split()->handle(1);
    // Press and release at one point: a click without movement, which must not turn the default
    // width into a stored preference.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
    EXPECT_FALSE(shown.pane->preferredListWidth().has_value());
    EXPECT_EQ(shown.pane->split()->sizes().front(), 360);
    // A second `UserDefaults` over the same folder reads what was really stored, not what the pane
    // remembers.
    EXPECT_FALSE(UserDefaults(shown.defaultsFolder.path(), shown.env).value(HistoryPane::listWidthKey).has_value());
    // A fractional width is kept as a whole number, 301.4 as 301.
    shown.pane->rememberListWidth(301.4);
    EXPECT_EQ(shown.pane->preferredListWidth(), 301);
    EXPECT_EQ(UserDefaults(shown.defaultsFolder.path(), shown.env).value(HistoryPane::listWidthKey), nlohmann::json(301.0));
}

TEST(PlaceholderPane, HasNoButtonWithoutATitleAndWrapsItsTextCentred) {
    apptests::testApplication();
    int pressed = 0;
    // The text is 60 w's, then "word", then 400 x's in one run, so it holds stretches with no
    // space to break at.
    auto* pane = new PlaceholderPane("Meetings", std::string(60, 'w') + std::string(" word").append(std::string(400, 'x').insert(0, " ")),
                                     std::nullopt, [&] { ++pressed; });
    ShownWidget shown(pane, 1000, 600);
    EXPECT_EQ(pane->button(), nullptr);
    // A handler was given, but without a button title it must not run, even when `pressed()` is
    // called directly.
    pane->pressed();
    EXPECT_EQ(pressed, 0);
    const QLabel* text = pane->textLabel();
    EXPECT_LE(text->width(), PlaceholderPane::textWidth);
    // Taller than one line, so the text has wrapped within the width limit.
    EXPECT_GT(text->height(), text->fontMetrics().lineSpacing());
    // The label's centre in the pane's coordinates; the tolerance of 2 allows for rounding of the
    // halves.
    const int centre = text->mapTo(pane, text->rect().center()).x();
    EXPECT_NEAR(centre, pane->width() / 2, 2);

    // Narrower than the text's width: the text wraps to the pane and is
    // shown whole.
    auto* narrow = new PlaceholderPane("Tidy Up", "Tidy Up arrives in a later version of Murmel.", std::nullopt, {});
    ShownWidget third(narrow, 300, 220);
    const QLabel* narrowText = narrow->textLabel();
    EXPECT_LE(narrowText->width(), 300);
    // `heightForWidth` is what the wrapped text needs at this width; a shorter label would cut off
    // its last lines.
    EXPECT_GE(narrowText->height(), narrowText->heightForWidth(narrowText->width()));
    EXPECT_NEAR(narrowText->mapTo(narrow, narrowText->rect().center()).x(), narrow->width() / 2, 2);

    auto* withButton = new PlaceholderPane("Meetings", "Not available.", "Try Again", [&] { ++pressed; });
    ShownWidget second(withButton, 600, 400);
    ASSERT_NE(withButton->button(), nullptr);
    QTest::mouseClick(withButton->button(), Qt::LeftButton);
    // The count is 1 because the call on the pane without a button left it at 0.
    EXPECT_EQ(pressed, 1);
}

}  // namespace HistoryPaneTests
}  // namespace auren
