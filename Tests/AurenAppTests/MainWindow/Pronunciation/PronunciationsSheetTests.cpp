/*
 * Drives a PronunciationsSheet through its own fields, buttons and table, over a store that reads
 * and writes a file in a scratch folder. The Sheet fixture wires that store, a held preview and a
 * manually run executor together, and its settle() pumps executor and Qt events until the sheet
 * has nothing pending. Saves and removals therefore have to be followed by settle() before
 * feedback, rows or the file are checked. The later tests go round the sheet, calling the store
 * directly or running the command line tool on the same folder, to check the texts and the shared
 * list.
 */
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Delegate/AppPronunciations.hpp"
#include "AurenApp/MainWindow/Pronunciation/PronunciationsSheet.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/Reading/Preview/VoicePreview.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenStorage/UserStores/PronunciationCommand.hpp"
#include "AurenStorage/UserStores/PronunciationStore.hpp"
#include "Reading/ReadingPaneHarness.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace PronunciationsSheetTests {

namespace fs = std::filesystem;

using ReadingPaneHarness::HeldPreview;

// The sheet over the app's store of a real pronunciations.json in a
// scratch support folder; the store's remove calls counted.
struct Sheet {
    // Members are initialised in the order they are declared, so the application exists before any
    // widget is made. The comma expression only turns that call into a value the member can hold.
    bool applicationMade = (apptests::testApplication(), true);
    testsupport::TemporaryFolder support;
    WorkerPool workers{2, "pron-tests"};
    // Work posted here runs only when a test calls runUntilIdle(), which keeps the moment of each
    // reply in the test's hands.
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    fs::path file = support.path() / PronunciationStore::fileName;
    int removeCalls = 0;
    HeldPreview held{main};
    // A reference into held, so held has to be declared first.
    std::vector<std::shared_ptr<ReadingPaneHarness::HeldSpeaker>>& speakers = held.speakers;
    std::shared_ptr<VoicePreview> preview = held.preview;
    std::unique_ptr<PronunciationsSheet> sheet;

    Sheet() { open(); }
    // The sheet goes first, while the preview and executor it was given still exist. The last run
    // then lets work it left queued finish before the other members are destroyed.
    ~Sheet() {
        sheet.reset();
        main->runUntilIdle();
    }
    // Also used to read the same file afresh. Callers reset the sheet first, since the assignment
    // below would otherwise build the new one while the old one still lives.
    void open() {
        PronunciationSheetStore store = AppPronunciations::store(file, testsupport::testEnv());
        // The closure holds its own copy of the original function; calling store.remove from
        // inside would call the closure itself. It counts calls, not words, so removing two words
        // at once adds 1.
        store.remove = [this, remove = store.remove](std::vector<std::string> written) {
            removeCalls += 1;
            return remove(std::move(written));
        };
        sheet = std::make_unique<PronunciationsSheet>(PronunciationsSheet::Request{
            .store = std::move(store),
            .preview = preview,
            .main = main,
            .readingVoice = [] { return std::make_pair(std::optional<std::string>(), 1.0); },
        });
        sheet->show();
        settle();
    }
    // Every store call and reload under way done.
    void settle() {
        // Replies need both loops: executor tasks run only through runUntilIdle() and Qt events
        // only through processEvents(), so each round turns both before asking again.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            main->runUntilIdle();
            QApplication::processEvents();
            return sheet->pending() == 0;
        }));
        // Runs whatever was queued by the time the pending count reached zero.
        main->runUntilIdle();
    }
    // Key clicks add to the text already there, hence the clear. Unlike setText(), they go through
    // the field's key handling as a user's typing does.
    void type(QLineEdit* field, const std::string& text) {
        field->clear();
        QTest::keyClicks(field, QString::fromStdString(text));
    }
    void saveTyped(const std::string& written, const std::string& sayAs) {
        type(sheet->writtenField(), written);
        type(sheet->sayAsField(), sayAs);
        sheet->saveButton()->click();
        settle();
    }
    std::string feedback() const { return sheet->feedbackLabel()->text().toStdString(); }
    std::string count() const { return sheet->countLabel()->text().toStdString(); }
    std::vector<std::string> written() const {
        std::vector<std::string> words;
        for (const Pronunciation& entry : sheet->entries()) words.push_back(entry.written);
        return words;
    }
    // Maps row numbers straight into entries(), so it relies on the table showing them in the same
    // order. The words are sorted because selectedRows() promises no order.
    std::vector<std::string> selected() const {
        std::vector<std::string> words;
        for (const QModelIndex& row : sheet->table()->selectionModel()->selectedRows())
            words.push_back(sheet->entries()[static_cast<std::size_t>(row.row())].written);
        std::sort(words.begin(), words.end());
        return words;
    }
    // One change of the selection to exactly these rows.
    void selectRows(const std::vector<int>& rows) {
        // Selecting row by row would pass through a state with one row selected, which fills the
        // fields. Both columns are included because selectedRows() reports only rows selected in
        // full.
        QItemSelection selection;
        for (const int row : rows) selection.select(sheet->table()->model()->index(row, 0), sheet->table()->model()->index(row, 1));
        sheet->table()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
};

TEST(PronunciationsSheet, WordsAreAddedChangedAndRemoved) {
    Sheet shown;
    EXPECT_EQ(shown.count(), "0 words");
    // Save is enabled even with blank fields; they are refused with a message when it is clicked.
    EXPECT_TRUE(shown.sheet->saveButton()->isEnabled());
    EXPECT_FALSE(shown.sheet->removeButton()->isEnabled());

    shown.saveTyped("Quorvex", "kwor vex");
    EXPECT_EQ(shown.feedback(), "Added: Quorvex \u2192 kwor vex.");
    EXPECT_EQ(shown.written(), std::vector<std::string>{"Quorvex"});
    EXPECT_EQ(shown.count(), "1 word");
    shown.saveTyped("Quorvex", "kwor vex");
    EXPECT_EQ(shown.feedback(), "Already listed: Quorvex \u2192 kwor vex.");

    // Selecting the row fills both fields; a new spelling and Return change it.
    shown.sheet->writtenField()->clear();
    shown.sheet->sayAsField()->clear();
    // Both fields were just emptied, so the texts checked next can only come from the selection.
    shown.selectRows({0});
    EXPECT_EQ(shown.sheet->writtenField()->text().toStdString(), "Quorvex");
    EXPECT_EQ(shown.sheet->sayAsField()->text().toStdString(), "kwor vex");
    shown.type(shown.sheet->sayAsField(), "kwore vecks");
    // Return in the field saves like the button does, and needs the same settling.
    QTest::keyClick(shown.sheet->sayAsField(), Qt::Key_Return);
    shown.settle();
    EXPECT_EQ(shown.feedback(), "Changed: Quorvex \u2192 kwore vecks (was kwor vex).");

    // A word added before it moves the row; the same word stays selected.
    shown.saveTyped("Abelton", "ay bel ton");
    ASSERT_EQ(shown.sheet->entries().size(), 2U);
    // Abelton sorts first, so Quorvex moves from row 0 to row 1. A selection kept by row number
    // would now name Abelton.
    EXPECT_EQ(shown.selected(), std::vector<std::string>{"Quorvex"});

    // Two rows selected: the fields stay, Delete removes both in one call.
    shown.type(shown.sheet->writtenField(), "kept");
    shown.selectRows({0, 1});
    EXPECT_EQ(shown.sheet->writtenField()->text().toStdString(), "kept");
    EXPECT_TRUE(shown.sheet->removeButton()->isEnabled());
    shown.sheet->table()->setFocus();
    QTest::keyClick(shown.sheet->table(), Qt::Key_Delete);
    shown.settle();
    // Two words in one call give 1; a call for each row would give 2.
    EXPECT_EQ(shown.removeCalls, 1);
    EXPECT_TRUE(shown.written().empty());
    EXPECT_EQ(shown.count(), "0 words");
    // Searching backwards from position 0 matches only at the start, so this is a prefix check
    // that leaves the order of the removed words open.
    EXPECT_EQ(shown.feedback().rfind("Removed: ", 0), 0U) << shown.feedback();
    EXPECT_EQ(shown.feedback().find("The pronunciation list has"), std::string::npos) << "no count line";
}

TEST(PronunciationsSheet, BlankFieldsAndNothingToHearAreRefused) {
    Sheet shown;
    // Two spaces count as blank, while the other field is filled, so one blank field is enough to
    // refuse.
    shown.saveTyped("  ", "kwor vex");
    EXPECT_EQ(shown.feedback(), PronunciationsSheet::typeBoth);
    // Opening the sheet does not create the file either, so its absence shows that nothing was
    // written.
    EXPECT_FALSE(fs::exists(shown.file)) << "no store call";
    shown.sheet->sayAsField()->setText(QStringLiteral("   "));
    // No row is selected here, so there is no listed spelling to fall back on.
    shown.sheet->listenButton()->click();
    EXPECT_EQ(shown.feedback(), PronunciationsSheet::typeSayAs);
}

TEST(PronunciationsSheet, ListenSpeaksTheSpellingAndStopsAgain) {
    Sheet shown;
    shown.saveTyped("Quorvex", "kwor vex");
    shown.sheet->writtenField()->clear();
    shown.sheet->sayAsField()->clear();
    shown.selectRows({0});
    // Selecting filled this field, so it is emptied again to leave the selected row as the only
    // source of the spelling.
    shown.sheet->sayAsField()->clear();
    shown.sheet->listenButton()->click();
    ASSERT_EQ(shown.speakers.size(), 1U);
    EXPECT_EQ(shown.speakers.front()->spoken->text, "kwor vex") << "the selected row's spelling";
    EXPECT_EQ(shown.sheet->listenButton()->text().toStdString(), PronunciationsSheet::stopTitle);
    shown.sheet->listenButton()->click();
    EXPECT_EQ(shown.speakers.front()->stops, 1);
    EXPECT_EQ(shown.sheet->listenButton()->text().toStdString(), PronunciationsSheet::listenTitle);
    // Closing the sheet stops a sample that still plays.
    shown.sheet->sayAsField()->setText(QStringLiteral("  zel   vain "));
    // The same button starts a second sample, for which a new speaker is made. Spaces at the ends
    // are dropped and inner runs become one, so "  zel   vain " is spoken as "zel vain".
    shown.sheet->listenButton()->click();
    ASSERT_EQ(shown.speakers.size(), 2U);
    EXPECT_EQ(shown.speakers.back()->spoken->text, "zel vain");
    shown.sheet->reject();
    EXPECT_EQ(shown.speakers.back()->stops, 1);
    EXPECT_FALSE(shown.preview->isBusy());
}

TEST(PronunciationsSheet, RemovingAWordNotListedShowsOnlyItsProblem) {
    Sheet shown;
    const PronunciationSheetStore store = AppPronunciations::store(shown.file, testsupport::testEnv());
    // A second store over the same path, used without the sheet, so removeCalls is not touched.
    // The task makes progress as the loop below runs the executor.
    const LaunchedTask<std::string> removed = launch(std::shared_ptr<Executor>(shown.main), store.remove({"Nowhere"}));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        shown.main->runUntilIdle();
        return removed.isFinished();
    }));
    // Comparing the whole text also shows that no count line follows the problem.
    EXPECT_EQ(removed.get(), "Not in the pronunciation list: Nowhere");
}

TEST(PronunciationsSheet, AListThatCannotBeLockedGivesTheFailureAsText) {
    Sheet shown;
    const PronunciationSheetStore store = AppPronunciations::store(shown.file, testsupport::testEnv());
    // Pumps the executor until the task is finished and only then takes its text.
    const auto finished = [&](const LaunchedTask<std::string>& changed) {
        EXPECT_TRUE(testsupport::waitUntil([&] {
            shown.main->runUntilIdle();
            return changed.isFinished();
        }));
        return changed.get();
    };
    // The closing count line is left out of a change that took.
    EXPECT_EQ(finished(launch(std::shared_ptr<Executor>(shown.main), store.set("Quillmark", "quill mark"))),
              "Added: Quillmark \u2192 quill mark.");
    // A folder where the lock file should be: neither change can take the lock.
    fs::remove(shown.support.path() / "pronunciations.json.lock");
    // Quillmark was saved before the lock was blocked, so its removal below fails because of the
    // lock and not because the word is missing.
    fs::create_directory(shown.support.path() / "pronunciations.json.lock");
    for (const std::string& text :
         {finished(launch(std::shared_ptr<Executor>(shown.main), store.set("Klaud", "clowd"))),
          finished(launch(std::shared_ptr<Executor>(shown.main), store.remove({"Quillmark"})))}) {
        // Only the start is compared, as what follows depends on the cause.
        EXPECT_EQ(text.rfind("The pronunciation list could not be changed: ", 0), 0U) << text;
    }
}

TEST(PronunciationsSheet, AnUnreadableListIsShownEmptyAndCannotBeChanged) {
    Sheet shown;
    // A folder where the file should be cannot be read, whoever runs this.
    fs::create_directories(shown.file);
    // The open sheet read the list before the folder existed, so a new one has to be made to meet
    // the failure.
    shown.sheet.reset();
    shown.open();
    EXPECT_EQ(shown.feedback().rfind("Could not read pronunciations.json: ", 0), 0U) << shown.feedback();
    EXPECT_NE(shown.feedback().find(" The voices read without it until it is fixed or removed."), std::string::npos);
    EXPECT_TRUE(shown.sheet->entries().empty());
    EXPECT_EQ(shown.count(), "0 words");
    // A list that is merely empty keeps Save enabled; one that could not be read does not.
    EXPECT_FALSE(shown.sheet->saveButton()->isEnabled());
}

TEST(PronunciationsSheet, TheToolAndTheSheetShareTheList) {
    ASSERT_TRUE(fs::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    Sheet shown;
    // Handed to env, which sets the variable for the child alone and leaves the test's own
    // environment as it was.
    const std::string support = "AUREN_SUPPORT_DIR=" + shown.support.path().string();
    shown.saveTyped("Quorvex", "kwor vex");
    testsupport::ChildProcess listing("/usr/bin/env", {support, AUREN_MURMEL_PATH, "pronunciations", "list"});
    listing.closeInput();
    // Output is read to its end before waiting, since a child blocked on a full pipe would never
    // exit.
    const std::string listed = listing.readAll();
    EXPECT_EQ(listing.wait(), 0);
    EXPECT_NE(listed.find("Quorvex"), std::string::npos) << listed;
    EXPECT_NE(listed.find("kwor vex"), std::string::npos) << listed;

    testsupport::ChildProcess setting("/usr/bin/env",
                                      {support, AUREN_MURMEL_PATH, "pronunciations", "set", "Zelvane", "zel vain"});
    setting.closeInput();
    (void)setting.readAll();
    EXPECT_EQ(setting.wait(), 0);
    // The tool changed the file behind the sheet, so the sheet is made again to read it.
    shown.sheet.reset();
    shown.open();
    EXPECT_EQ(shown.written(), (std::vector<std::string>{"Quorvex", "Zelvane"}));
}

}  // namespace PronunciationsSheetTests
}  // namespace auren
