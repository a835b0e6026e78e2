/*
 * Drives a shown word list view through its fields, buttons, keys and table, and checks what it
 * displays and what it sends out. RecordedView stands in for the owner: its three callbacks store
 * their arguments and give back canned answers, which the view shows as feedback. Terms enter
 * through update(), and the tests then read the labels, the selection or the recorded calls. Row
 * numbers are those of the rows shown, so they shift with the search and with each new list.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Corrections/WordListView.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "MainWindow/Corrections/CorrectionsFixtures.hpp"

namespace auren {
namespace WordListViewTests {

using apptests::listedTerm;

// The view with its three callbacks recorded.
struct RecordedView {
    // Members are initialised in the order they are declared, so this one stays first: a QWidget
    // can only be constructed once the application exists.
    bool applicationMade = (apptests::testApplication(), true);
    std::vector<std::vector<std::string>> added;
    std::vector<std::vector<std::string>> removed;
    std::vector<std::pair<std::string, std::vector<std::string>>> heardAs;
    // The text to show and the lines to leave in the add field. A test that needs another answer
    // sets it before it triggers the add.
    WordListView::AddResult addAnswer{"Added.", {}};
    // The lambdas hold the address of this struct, so it must stay where it was built; a copy
    // would still record into the first one.
    WordListView* view = new WordListView(
        [this](const std::vector<std::string>& lines) {
            added.push_back(lines);
            return addAnswer;
        },
        [this](const std::vector<std::string>& terms) {
            removed.push_back(terms);
            return std::string("Removed.");
        },
        [this](const std::string& term, const std::vector<std::string>& words) {
            heardAs.emplace_back(term, words);
            return std::string("Set.");
        });
    apptests::ShownSection shown{view, 700, 360};

    std::string count() const { return view->countLabel()->text().toStdString(); }
    std::string feedback() const { return view->feedbackLabel()->text().toStdString(); }
    // Replaces the selection with whole rows. Clearing comes first because the Select flag only
    // adds to what is already selected.
    void select(const std::vector<int>& rows) {
        QItemSelectionModel* selection = view->table()->selectionModel();
        selection->clearSelection();
        for (const int row : rows) {
            selection->select(view->table()->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
};

// Only the entries at 3, 5 and 9 contain an "a"; the other names, such as Term0, do not. Tests
// rely on these positions, both for the search and for telling list order from selection order.
std::vector<WordListEntry> twelveTerms() {
    std::vector<WordListEntry> entries;
    for (int index = 0; index < 12; ++index) entries.push_back(listedTerm("Term" + std::to_string(index)));
    entries[3] = listedTerm("Klaud", std::vector<std::string>{"cloud", "Clot"});
    entries[5] = listedTerm("Quillmark");
    entries[9] = listedTerm("Amber Vale");
    return entries;
}

TEST(WordListView, CountsAndSearchesTheTermsInListOrder) {
    struct Case {
        const char* name;
        std::vector<WordListEntry> entries;
        const char* search;
        const char* count;
        std::vector<std::string> shown;
    };
    const std::vector<WordListEntry> twelve = twelveTerms();
    const Case cases[] = {
        {"one term", {listedTerm("Quillmark")}, "", "1 term", {"Quillmark"}},
        {"no terms", {}, "", "0 terms", {}},
        {"three of twelve", twelve, "a", "3 of 12 terms", {"Klaud", "Quillmark", "Amber Vale"}},
        {"a blank search shows all", twelve, "   ", "12 terms", {}},
        {"an often-heard-as word in another case", twelve, "CLOT", "1 of 12 terms", {"Klaud"}},
        {"never sorted", {listedTerm("zeta"), listedTerm("Alpha")}, "", "2 terms", {"zeta", "Alpha"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        RecordedView recorded;
        // The search is typed before the terms arrive, so update() has to apply a filter that is
        // already there.
        recorded.view->searchField()->setText(QString::fromUtf8(item.search));
        recorded.view->update(item.entries, std::nullopt);
        EXPECT_EQ(recorded.count(), item.count);
        // A case with an empty shown list names no rows to compare and checks their number
        // instead: all 12 for the blank search, 0 for no terms.
        if (!item.shown.empty()) {
            std::vector<std::string> shown;
            for (const WordListEntry& entry : recorded.view->shown()) shown.push_back(entry.text);
            EXPECT_EQ(shown, item.shown);
        } else {
            EXPECT_EQ(recorded.view->shown().size(), item.entries.size());
        }
        // Other tests use a table row as an index into shown(), which works only while both have
        // the same length.
        EXPECT_EQ(recorded.view->table()->model()->rowCount(), static_cast<int>(recorded.view->shown().size()));
    }
}

TEST(WordListView, AddsPastedLinesInOneCallAndKeepsTheUnaddedOnes) {
    RecordedView recorded;
    recorded.addAnswer = {"1 longer than 100 characters was not added.", {"second line"}};
    // Four lines go in and three terms come out: the run of spaces in the first shrinks to one,
    // the empty line is dropped, and \r\n ends a line just as \n does.
    recorded.view->addField()->setPlainText(QStringLiteral("first   line\n\nsecond line\r\nthird"));
    recorded.view->addField()->setFocus();
    QTest::keyClick(recorded.view->addField(), Qt::Key_Return);
    ASSERT_EQ(recorded.added.size(), 1U);
    EXPECT_EQ(recorded.added[0], (std::vector<std::string>{"first line", "second line", "third"}));
    EXPECT_EQ(recorded.view->addField()->toPlainText().toStdString(), "second line");
    EXPECT_EQ(recorded.feedback(), "1 longer than 100 characters was not added.");

    // Every line comes back as not added, so the whole text has to stay in the field, line break
    // included.
    recorded.addAnswer = {"Added: a, b.", {"a", "b"}};
    recorded.view->addField()->setPlainText(QStringLiteral("a\nb"));
    recorded.view->addButton()->click();
    EXPECT_EQ(recorded.view->addField()->toPlainText().toStdString(), "a\nb");
}

TEST(WordListView, AnEmptyOrBlankAddFieldOnlyShowsTheTypingHint) {
    // The second text is only white space. It must count as nothing to add, yet stay in the field
    // exactly as typed.
    for (const char* text : {"", " \n\t\n "}) {
        SCOPED_TRACE(text);
        RecordedView recorded;
        recorded.view->addField()->setPlainText(QString::fromUtf8(text));
        recorded.view->addButton()->click();
        EXPECT_TRUE(recorded.added.empty());
        EXPECT_EQ(recorded.feedback(), WordListView::typeHint);
        EXPECT_EQ(recorded.view->addField()->toPlainText().toStdString(), text);
    }
}

TEST(WordListView, SendsChangedOftenHeardAsWordsOnly) {
    RecordedView recorded;
    recorded.view->update({listedTerm("Klaud"), listedTerm("Quillmark", std::vector<std::string>{"quill mark", "kill mark"})},
                          std::nullopt);
    WordListView::HeardAsField* first = recorded.view->heardAsField(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->term, "Klaud");
    first->setFocus();
    // The double space and the comma at the end must not reach the callback: the pieces are
    // trimmed and the empty one after the last comma is left out, which gives cloud and clot.
    first->setText(QStringLiteral("cloud,  clot,"));
    QTest::keyClick(first, Qt::Key_Return);
    ASSERT_EQ(recorded.heardAs.size(), 1U);
    EXPECT_EQ(recorded.heardAs[0].first, "Klaud");
    EXPECT_EQ(recorded.heardAs[0].second, (std::vector<std::string>{"cloud", "clot"}));
    EXPECT_EQ(recorded.feedback(), "Set.");

    // Without this, the "Set." of the first field would still be there and hide whether the second
    // one wrote any feedback.
    recorded.view->feedbackLabel()->clear();
    WordListView::HeardAsField* second = recorded.view->heardAsField(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text().toStdString(), "quill mark, kill mark");
    second->setFocus();
    // Differs from the stored words in spacing alone. Once tidied it is again quill mark and kill
    // mark, so Return sends nothing and the count of calls stays at 1.
    second->setText(QStringLiteral(" quill   mark ,kill mark"));
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(recorded.heardAs.size(), 1U);
    EXPECT_EQ(recorded.feedback(), "");
}

TEST(WordListView, ShowsTheHintOnTheFirstSelectedRow) {
    RecordedView recorded;
    // Collects every row that shows the hint, so that comparing with a single row also proves that
    // no other row shows it.
    const auto hinted = [&recorded] {
        std::vector<int> rows;
        for (int row = 0; row < recorded.view->table()->model()->rowCount(); ++row) {
            if (recorded.view->heardAsField(row)->placeholderText() == QString::fromUtf8(WordListView::hintText)) {
                rows.push_back(row);
            }
        }
        return rows;
    };
    EXPECT_EQ(recorded.view->hintRow(), std::nullopt);
    recorded.view->update(twelveTerms(), std::nullopt);
    // With nothing selected, the hint falls back to the top row.
    EXPECT_EQ(hinted(), std::vector<int>{0});
    recorded.select({4, 7});
    EXPECT_EQ(hinted(), std::vector<int>{4});
    EXPECT_TRUE(recorded.view->removeButton()->isEnabled());
    // An empty list takes the selected rows away, so no hint is left and there is nothing for the
    // remove button to act on.
    recorded.view->update({}, std::nullopt);
    EXPECT_EQ(hinted(), std::vector<int>{});
    EXPECT_FALSE(recorded.view->removeButton()->isEnabled());
}

TEST(WordListView, TheFieldsFollowTheWindowInRowOrderAndFocusSelectsTheirRow) {
    RecordedView recorded;
    recorded.view->update({listedTerm("Klaud"), listedTerm("Quillmark"), listedTerm("Amber Vale")}, std::nullopt);
    std::vector<QWidget*> fields;
    for (int row = 0; row < 3; ++row) fields.push_back(recorded.view->heardAsField(row));
    // Stops the test here if a field is missing, since the lines below dereference them.
    ASSERT_EQ(std::count(fields.begin(), fields.end(), nullptr), 0);
    EXPECT_EQ(recorded.view->heardAsField(2)->accessibleName().toStdString(), "Often heard as, for Amber Vale");
    const auto nextTabStop = [](QWidget* widget) {
        // Skips widgets that refuse focus, as the focus chain lists them too. The chain is a ring,
        // so the walk ends at the latest when it is back at its start.
        QWidget* next = widget->nextInFocusChain();
        while (next != widget && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
        return next;
    };
    // Tab leaves the table for the add field; the fields come after the
    // section's other controls, top to bottom.
    EXPECT_EQ(nextTabStop(recorded.view->table()), recorded.view->addField());
    EXPECT_EQ(nextTabStop(fields[0]), fields[1]);
    EXPECT_EQ(nextTabStop(fields[1]), fields[2]);

    // The window of the test may not be the active one: the focus arrives
    // as an event.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(fields[2], &focusIn);
    const QModelIndexList rows = recorded.view->table()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].row(), 2);
    // The hint follows the selection, and the selection followed the focus, so row 2 now has both.
    EXPECT_EQ(recorded.view->hintRow(), 2);
    EXPECT_TRUE(recorded.view->removeButton()->isEnabled());
}

TEST(WordListView, AnOpenFieldShowsItsCellsNewWordsAndKeepsWhatIsTypedAsTheHintMoves) {
    RecordedView recorded;
    recorded.view->update({listedTerm("Klaud"), listedTerm("Quillmark", std::vector<std::string>{"quill mark"})},
                          std::nullopt);
    WordListView::HeardAsField* first = recorded.view->heardAsField(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->placeholderText().toStdString(), WordListView::hintText);
    // Typed but not confirmed with Return, so the text lives only in the field. Moving the
    // selection must take the hint from this row without resetting what was typed.
    first->setText(QStringLiteral("cloud"));
    recorded.select({1});
    EXPECT_EQ(first->text().toStdString(), "cloud");
    EXPECT_EQ(first->placeholderText().toStdString(), "");
    EXPECT_EQ(recorded.view->heardAsField(1)->placeholderText().toStdString(), WordListView::hintText);

    QAbstractItemModel* model = recorded.view->table()->model();
    // Column 1 holds the often-heard-as words. Writing the cell of row 1 must reach the field open
    // on it and leave the unconfirmed text in row 0 alone.
    model->setData(model->index(1, 1), QStringLiteral("quill mark, kill mark"));
    EXPECT_EQ(recorded.view->heardAsField(1)->text().toStdString(), "quill mark, kill mark");
    EXPECT_EQ(first->text().toStdString(), "cloud");
}

TEST(WordListView, DeleteRemovesEverySelectedTermInOneCall) {
    RecordedView recorded;
    recorded.view->update(twelveTerms(), std::nullopt);
    recorded.view->table()->setFocus();
    // No row has been selected yet, so the key must not call the remove callback, not even with an
    // empty list.
    QTest::keyClick(recorded.view->table(), Qt::Key_Delete);
    EXPECT_TRUE(recorded.removed.empty());
    // Selected as 9, then 3, but the terms are sent in list order: Klaud from row 3, then Amber
    // Vale from row 9.
    recorded.select({9, 3});
    QTest::keyClick(recorded.view->table(), Qt::Key_Delete);
    ASSERT_EQ(recorded.removed.size(), 1U);
    EXPECT_EQ(recorded.removed[0], (std::vector<std::string>{"Klaud", "Amber Vale"}));
    EXPECT_EQ(recorded.feedback(), "Removed.");
}

TEST(WordListView, APushKeepsTheSearchAndTheSelectionByTermText) {
    RecordedView recorded;
    recorded.view->update(twelveTerms(), std::nullopt);
    recorded.view->searchField()->setText(QStringLiteral("a"));
    // The search leaves Klaud, Quillmark and Amber Vale, so row 1 is Quillmark. After the swap it
    // is in row 2; a selection kept by row number would end up on Amber Vale.
    recorded.select({1});
    std::vector<WordListEntry> moved = twelveTerms();
    std::swap(moved[5], moved[9]);
    recorded.view->update(moved, std::nullopt);
    EXPECT_EQ(recorded.view->searchField()->text().toStdString(), "a");
    const QModelIndexList rows = recorded.view->table()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(recorded.view->shown()[static_cast<std::size_t>(rows[0].row())].text, "Quillmark");
}

TEST(WordListView, APushedProblemClearsOnlyWhileItIsStillShown) {
    RecordedView recorded;
    recorded.view->update({}, std::string("Could not read words.json: damaged."));
    EXPECT_EQ(recorded.feedback(), "Could not read words.json: damaged.");
    EXPECT_EQ(recorded.view->table()->model()->rowCount(), 0);
    // An update without a problem takes back the message of the one before, as that message is
    // still on display.
    recorded.view->update({listedTerm("Klaud")}, std::nullopt);
    EXPECT_EQ(recorded.feedback(), "");

    recorded.view->update({}, std::string("Could not read words.json: damaged."));
    recorded.view->addField()->setPlainText(QString());
    // The click on an empty field replaces the problem with the typing hint. The next update must
    // then leave the label alone, because its text no longer belongs to the problem.
    recorded.view->addButton()->click();
    recorded.view->update({listedTerm("Klaud")}, std::nullopt);
    EXPECT_EQ(recorded.feedback(), WordListView::typeHint);
}

}  // namespace WordListViewTests
}  // namespace auren
