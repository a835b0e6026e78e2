/*
 * Drives the corrections section of a launched app delegate through its real widgets, then
 * compares what the table shows, what the app holds in memory and what is in the files of the
 * support folder. CorrectionsDelegate does the wiring: it seeds the words, installs and binds the
 * section's side, launches, and runs the main executor until idle. A test then edits through the
 * pane or changes words.json behind the app's back. Changes of the second kind reach the table
 * only after refreshWordList, called by hand or prompted by the folder watcher.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "AurenApp/Corrections/AppWordList.hpp"
#include "AurenApp/Delegate/AppCorrectionsSection.hpp"
#include "AurenApp/MainWindow/Corrections/CorrectionsPane.hpp"
#include "AurenApp/MainWindow/Corrections/WordListView.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenStorage/Files/FolderWatcher.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"
#include "MainWindow/History/HistoryFixtures.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace AppCorrectionsSectionTests {

using apptests::DelegateSettingsHarness;

// The delegate with the section's side installed and bound, launched.
struct CorrectionsDelegate {
    // Declared before the side, so it is destroyed after it.
    DelegateSettingsHarness harness;
    std::shared_ptr<AppCorrectionsSection> side;
    // Not owned: it points at the delegate that harness.make() returns by reference, and stays
    // null until the constructor has got that far.
    AurenAppDelegate* delegate = nullptr;

    explicit CorrectionsDelegate(const std::string& name, const std::vector<std::string>& terms = {},
                                 bool watching = false)
        : harness(name) {
        // Written before launch, so the launch itself has to read the terms from the file; no
        // refresh is called for them.
        if (!terms.empty()) toolAdds(terms);
        // The app's own watcher of the support folder, posting to its main
        // executor.
        if (watching) {
            // The executor pointer is copied into the lambda, which therefore needs neither this
            // struct nor the harness when it is called. It has to be in place before make().
            harness.watchFolder = [main = harness.main](const std::filesystem::path& folder,
                                                        std::function<void()> onChange) -> ObserverToken {
                return ObserverToken(FolderWatcher::make(folder, *main, std::move(onChange), testsupport::testEnv()));
            };
        }
        // The side is joined in two steps: install takes the hooks before the delegate is made
        // from them, and bind needs the delegate that make() returns. Both come before launch.
        side = AppCorrectionsSection::install(harness.hooks, harness.support, testsupport::testEnv());
        harness.hooks.showSettings = [] {};
        delegate = &harness.make();
        side->bind(harness.delegate);
        delegate->applicationDidFinishLaunching();
        // Runs what the launch queued, so that a test starts from a settled state.
        harness.main->runUntilIdle();
    }

    // A new store for each call, so the tests read words.json afresh and not the delegate's list.
    WordListStore store() const { return WordListStore(harness.support / "words.json", testsupport::testEnv()); }
    void toolAdds(const std::vector<std::string>& terms) const {
        // Goes straight to the file without telling the delegate, as a change from outside the app
        // would. All the terms are added within one update.
        store().update([&terms](WordList& list) {
            for (const std::string& term : terms) list.add(term, WordListSource::user, Date{});
        });
    }
    CorrectionsPane* show() {
        delegate->mainWindowController().show(MainSection::corrections, true);
        harness.main->runUntilIdle();
        // Null when the section has no controller yet or one of another type, so callers assert on
        // the result before using it.
        return dynamic_cast<CorrectionsPane*>(delegate->mainWindow()->existingController(MainSection::corrections));
    }
};

// Follows one list as it grows from one entry to four: the seeded term, one from the table, one
// from outside the app and one through the review's hook. After each step the table is compared
// with the file or with the app's list.
TEST(AppCorrectionsSection, TheSectionShowsTheListAndChangesWordsJson) {
    CorrectionsDelegate corrections("corrections-section-words", {"Quillmark"});
    EXPECT_EQ(corrections.delegate->wordList.terms(), std::vector<std::string>{"Quillmark"});
    CorrectionsPane* pane = corrections.show();
    ASSERT_NE(pane, nullptr);
    WordListView* table = pane->wordListView();
    ASSERT_EQ(table->entries().size(), 1U);
    // No dictation since launch.
    EXPECT_TRUE(pane->transcriptView()->isReadOnly());
    EXPECT_EQ(pane->feedbackLabel()->text().toStdString(), CorrectionsPane::noDictation);
    EXPECT_FALSE(pane->lastButton()->isHidden());

    // A term added in the table is in the file, the app's list and the table.
    table->addField()->setPlainText(QStringLiteral("Klaud"));
    table->addButton()->click();
    EXPECT_EQ(table->feedbackLabel()->text().toStdString(), "Added: Klaud.");
    EXPECT_EQ(corrections.store().load().terms(), (std::vector<std::string>{"Quillmark", "Klaud"}));
    EXPECT_EQ(corrections.delegate->wordList.terms(), (std::vector<std::string>{"Quillmark", "Klaud"}));
    EXPECT_EQ(table->entries().size(), 2U);

    // Often-heard-as words typed into a cell are stored and shown back.
    WordListView::HeardAsField* field = table->heardAsField(1);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // The double space and the trailing comma are deliberate: "cloud,  clot," has to come out as
    // the two words "cloud" and "clot", with no blank third one.
    field->setText(QStringLiteral("cloud,  clot,"));
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(table->feedbackLabel()->text().toStdString(), "Klaud is often heard as: cloud, clot.");
    // The field is asked for again, so the check doesn't depend on the old pointer outliving the
    // edit.
    ASSERT_NE(table->heardAsField(1), nullptr);
    EXPECT_EQ(table->heardAsField(1)->text().toStdString(), "cloud, clot");
    EXPECT_EQ(corrections.store().load().heardAs("Klaud"), (std::vector<std::string>{"cloud", "clot"}));

    // The tool's change arrives with the next refresh (the watcher's event).
    corrections.toolAdds({"Brandel"});
    // This delegate was made without the watcher, so the refresh is called by hand.
    corrections.delegate->refreshWordList();
    EXPECT_EQ(table->entries().size(), 3U);
    EXPECT_EQ(corrections.delegate->wordList.terms().back(), "Brandel");

    // The review's hooks go through the same writer.
    const WordListHooks& words = corrections.harness.hooks.words;
    EXPECT_EQ(words.addReviewTerm("Amber Vale", std::string("amber veil")),
              "Added \u201CAmber Vale\u201D to the word list, often heard as \u201Camber veil\u201D.");
    EXPECT_EQ(table->entries().size(), 4U);
    // Looked up in lower case although the term was added as "Amber Vale": the case of the letters
    // must not matter.
    EXPECT_EQ(words.heardAs("amber vale"), std::vector<std::string>{"amber veil"});
    EXPECT_EQ(words.meetingVocabulary({}).front(), "Quillmark");
}

TEST(AppCorrectionsSection, ADictationOfTheHistoryIsLearnedFromInTheSection) {
    CorrectionsDelegate corrections("corrections-section-learn");
    corrections.side->correct(apptests::dictation("open a bull request today", "Mail"));
    corrections.harness.main->runUntilIdle();
    // The test never calls show(), so the pane can exist only because correct() opened the
    // section.
    CorrectionsPane* pane =
        dynamic_cast<CorrectionsPane*>(corrections.delegate->mainWindow()->existingController(MainSection::corrections));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(corrections.delegate->mainWindow()->current(), MainSection::corrections);
    EXPECT_EQ(pane->transcriptHeading()->text().toStdString(),
              "Dictation in Mail \u2014 fix any misheard words, then Learn");
    EXPECT_FALSE(pane->transcriptView()->isReadOnly());

    // A rule added by hand is saved and listed.
    pane->heardField()->setText(QStringLiteral("get hub"));
    pane->meantField()->setText(QStringLiteral("GitLab"));
    pane->addButton()->click();
    EXPECT_EQ(pane->feedbackLabel()->text().toStdString(), "Added: get hub \u2192 GitLab");
    // The inner parentheses keep the comma between the two strings from splitting the macro's
    // argument.
    EXPECT_EQ(pane->shown(), std::vector<Correction>{(Correction{"get hub", "GitLab"})});
    EXPECT_EQ(CorrectionsFile::load(corrections.harness.support / "corrections.json", testsupport::testEnv()).entries(),
              pane->shown());

    // Removing it goes through the app's corrections too.
    pane->rowRemoveButton(0)->click();
    EXPECT_TRUE(pane->shown().empty());
    EXPECT_TRUE(corrections.delegate->corrections.entries().empty());
}

// Covers both directions with the watcher running: a term typed in the table must reach the file,
// and one added by a separate process must reach the table without a call to refreshWordList.
TEST(AppCorrectionsSection, TheTablesTermReachesTheFileAndTheToolsTermTheTable) {
    CorrectionsDelegate corrections("corrections-section-tool", {}, true);
    CorrectionsPane* pane = corrections.show();
    ASSERT_NE(pane, nullptr);
    WordListView* table = pane->wordListView();
    table->addField()->setFocus();
    table->addField()->setPlainText(QStringLiteral("Klaud"));
    // Return in the field has to add the term just as the button does.
    QTest::keyClick(table->addField(), Qt::Key_Return);
    EXPECT_EQ(corrections.store().load().terms(), std::vector<std::string>{"Klaud"});
    // The real tool over the same support folder.
    int status = -1;
    {
        // Lives until the end of the block, so the variable is set while the tool starts and runs.
        const testsupport::EnvironmentScope support("AUREN_SUPPORT_DIR", corrections.harness.support.string());
        testsupport::ChildProcess tool(AUREN_MURMEL_PATH, {"words", "add", "Quillmark"});
        // Closed before the wait, so a tool that reads its input meets the end of it and can't
        // hold up the test.
        tool.closeInput();
        status = tool.wait();
    }
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // The watcher posts its change to the main executor, so each poll has to run that
        // executor; waiting alone would never bring the second entry in.
        corrections.harness.main->runUntilIdle();
        return table->entries().size() == 2;
    }));
    EXPECT_EQ(table->shown().back().text, "Quillmark");
    EXPECT_EQ(corrections.delegate->wordList.terms(), (std::vector<std::string>{"Klaud", "Quillmark"}));
}

}  // namespace AppCorrectionsSectionTests
}  // namespace auren
