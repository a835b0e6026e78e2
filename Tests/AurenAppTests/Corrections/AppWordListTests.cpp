/*
 * Drives the app's word list against a real `words.json` in a temporary folder, through callbacks
 * that count reads and vocabulary pushes. Changes reach the file from two sides: through the list
 * object itself, and through a separate store or a child process acting as the command-line tool.
 * The tests then compare what the object holds in memory with what the file holds, so a change
 * that reaches just one of them shows up. Where a table is involved, the test makes the Qt
 * application first and sets the table pointer that the callback hands out.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "AurenApp/Corrections/AppWordList.hpp"
#include "AurenApp/MainWindow/Corrections/WordListView.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenStorage/Files/FolderWatcher.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace AppWordListTests {

namespace fs = std::filesystem;

// The app's word list over a real support folder, with what it hands the
// app recorded: every read of the file, every adopted list, every
// vocabulary push; and a table when one is made.
struct RecordedWordList {
    // Members are initialised in declaration order: the folder comes before the path, the store
    // and the list built from it, and is destroyed after them.
    testsupport::TemporaryFolder folder;
    fs::path file = folder / "words.json";
    // The test's own view of the file. Loads through it bypass the `.read` callback below, so they
    // do not disturb `reads`.
    WordListStore store{file, testsupport::testEnv()};
    int reads = 0;
    int pushes = 0;
    std::vector<std::optional<std::string>> problems;
    std::vector<std::string> names;
    CorrectionList corrections;
    // Null until a test makes a view. The callback reads the pointer at the time it is called, so
    // a test may set it after the list was made. The view itself belongs to the test.
    WordListView* table = nullptr;
    // The callbacks capture `this`, so the struct has to stay where it was built; a copy's
    // callbacks would still count into the first one. It is declared last so that the fields they
    // touch exist before `make` runs.
    std::shared_ptr<AppWordList> side = AppWordList::make(AppWordListContext{
        .file = file,
        .speakers = folder / "Speakers",
        .env = testsupport::testEnv(),
        .adopt = [this](const WordList&, const std::optional<WordListStore::Stamp>&,
                        const std::optional<std::string>& problem) { problems.push_back(problem); },
        .vocabularyChanged = [this] { ++pushes; },
        .table = [this] { return table; },
        .corrections = [this] { return corrections; },
        .names = [this] { return names; },
        .read =
            [this](const WordListStore& reading) {
                // Counted before the load, so a read that ends in an error counts as well.
                ++reads;
                return reading.load();
            },
    });

    // The tool's change of the file, through a store of its own.
    void toolAdds(const std::vector<std::string>& terms) {
        // Goes past `side`, which is not told of the change and has to find it in the file by
        // itself. `Date{}` gives the added terms the same fixed date on each run.
        WordListStore(file, testsupport::testEnv()).update([&terms](WordList& list) {
            for (const std::string& term : terms) list.add(term, WordListSource::user, Date{});
        });
    }
    std::vector<std::string> terms() const { return side->list().terms(); }
};

// One character over the limit of 100 that the messages name.
std::string longTerm() { return std::string(101, 'x'); }

// The read count runs 1, 1, 2, 2, 3 and the push count 0, 0, 1, 1, 2 over the five steps: load,
// refresh without a file, file made, file unchanged, file deleted. The pushes stay one behind
// because the load at launch pushes nothing.
TEST(AppWordList, RefreshReadsOnlyWhenTheFileChanged) {
    RecordedWordList recorded;
    // No file at launch: an empty list, no problem, no stamp.
    recorded.side->load();
    EXPECT_TRUE(recorded.side->list().isEmpty());
    EXPECT_EQ(recorded.side->problem(), std::nullopt);
    EXPECT_EQ(recorded.side->stamp(), std::nullopt);
    recorded.side->refresh();
    // The one read is the load's. There was no file then and there is none now, so the refresh has
    // nothing to fetch.
    EXPECT_EQ(recorded.reads, 1);
    EXPECT_EQ(recorded.pushes, 0);

    // The tool makes the file: the next refresh reads it.
    recorded.toolAdds({"Quillmark"});
    recorded.side->refresh();
    EXPECT_EQ(recorded.reads, 2);
    EXPECT_EQ(recorded.pushes, 1);
    EXPECT_EQ(recorded.terms(), std::vector<std::string>{"Quillmark"});

    // Unchanged: nothing read, nothing pushed.
    recorded.side->refresh();
    EXPECT_EQ(recorded.reads, 2);
    EXPECT_EQ(recorded.pushes, 1);

    // Deleted: an empty list pushed.
    fs::remove(recorded.file);
    // Going from a stamp to no stamp is a change too. If a missing file were taken as "nothing
    // new", the deleted terms would stay in the list.
    recorded.side->refresh();
    EXPECT_EQ(recorded.reads, 3);
    EXPECT_EQ(recorded.pushes, 2);
    EXPECT_TRUE(recorded.side->list().isEmpty());
}

// Gives the table three things that a needless reload could wipe out: a search text, a selected
// row and a feedback line. All three have to survive a refresh that finds the file unchanged.
TEST(AppWordList, AnUnchangedFileLeavesTheTableAlone) {
    // Qt needs its application object before the first widget is made.
    apptests::testApplication();
    RecordedWordList recorded;
    recorded.toolAdds({"Quillmark", "Amber Vale", "Klaud"});
    recorded.side->load();
    std::unique_ptr<WordListView> table(recorded.side->makeWordListView());
    recorded.table = table.get();
    ASSERT_EQ(table->shown().size(), 3U);
    // All three terms contain the letter "a", so a second row is still there to be selected below.
    table->searchField()->setText(QStringLiteral("a"));
    table->table()->selectionModel()->select(table->table()->model()->index(1, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->feedbackLabel()->setText(QStringLiteral("Added: Klaud."));
    recorded.side->refresh();
    // The single read is the load's; the refresh ended before reading, which is why the view's
    // state is untouched.
    EXPECT_EQ(recorded.reads, 1);
    EXPECT_EQ(table->searchField()->text().toStdString(), "a");
    EXPECT_EQ(table->table()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(table->feedbackLabel()->text().toStdString(), "Added: Klaud.");

    // A change is pushed into the table.
    recorded.toolAdds({"Brandel"});
    // This time the stamp differs, so the same call does reach the table: 3 entries become 4.
    recorded.side->refresh();
    EXPECT_EQ(table->entries().size(), 4U);
}

// Each case gets a fresh folder and checks both the message and the lines handed back as
// `unadded`. Those are the ones refused for length or for a full list; lines already listed and
// blank lines do not come back.
TEST(AppWordList, AddsTheTableLines) {
    struct Case {
        const char* name;
        std::vector<std::string> listed;
        std::vector<std::string> lines;
        const char* message;
        std::vector<std::string> unadded;
    };
    std::vector<std::string> thousand;
    // Makes term0 to term999, which fills the list exactly to the 1000 terms its message names.
    for (int index = 0; index < 1000; ++index) thousand.push_back("term" + std::to_string(index));
    // Matching ignores case and reports the listed spelling: "ALPHA" comes after "alpha" in the
    // same input and is told as "alpha", "TERM5" as "term5". The second long term ends in "y" so
    // that the two differ and cannot pass for one repeated line. In the full list three lines come
    // in, one is already listed, and the other two give "2 not added".
    const Case cases[] = {
        {"new and listed", {}, {"alpha", "beta", "ALPHA"}, "Added: alpha, beta. Already listed: alpha.", {}},
        {"one too long", {}, {longTerm()}, "1 longer than 100 characters was not added.", {longTerm()}},
        {"two too long", {}, {longTerm(), longTerm() + "y"}, "2 longer than 100 characters were not added.",
         {longTerm(), longTerm() + "y"}},
        {"a full list", thousand, {"new one", "TERM5", "new two"},
         "Already listed: term5. The list is full (1000 terms): 2 not added.", {"new one", "new two"}},
        {"nothing", {}, {"   "}, "Nothing to add.", {}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        RecordedWordList recorded;
        // With nothing listed no file is made, so those cases also cover adding while the file
        // does not exist.
        if (!item.listed.empty()) recorded.toolAdds(item.listed);
        // There was no `load` before this. The list still knows the terms the tool wrote, so
        // adding has to take up the file's content itself and not rely on what is in memory.
        const WordListAddResult result = recorded.side->addWords(item.lines);
        EXPECT_EQ(result.message, item.message);
        EXPECT_EQ(result.unadded, item.unadded);
        // Memory and file must agree afterwards, also when nothing was added.
        EXPECT_EQ(recorded.terms(), recorded.store.load().terms());
    }
}

// The cases share one list and depend on their order: "removed meanwhile" works because the case
// before it took "a" away, and the later ones build on the words set for Klaud.
TEST(AppWordList, RemovesTermsAndSetsTheirOftenHeardAsWords) {
    RecordedWordList recorded;
    recorded.toolAdds({"Klaud", "a", "b"});
    recorded.side->load();
    struct Case {
        const char* name;
        // A callable, so that the change happens in the loop below. Plain results would all be
        // computed while the array is built, and the comparison after each step would see just the
        // final state.
        std::function<std::string()> run;
        const char* message;
    };
    // Setting words replaces the earlier ones: after {"cloud", "clot"}, the call with {"cloud",
    // "Klaud"} leaves "cloud" alone. A term is found whatever its case and named as listed
    // ("klaud" gives "Klaud"), while an unlisted one is named as it was passed in.
    const Case cases[] = {
        {"two present", [&] { return recorded.side->removeWords({"a", "B"}); }, "Removed: a, b"},
        {"removed meanwhile", [&] { return recorded.side->removeWords({"a"}); },
         "Nothing removed: the list no longer has those terms."},
        {"words set", [&] { return recorded.side->setHeardAs({"cloud", "clot"}, "klaud"); },
         "Klaud is often heard as: cloud, clot."},
        {"the term itself", [&] { return recorded.side->setHeardAs({"cloud", "Klaud"}, "Klaud"); },
         "Klaud is often heard as: cloud. Not kept: Klaud (the term itself, too long, or past 20 words)."},
        {"all cleared", [&] { return recorded.side->setHeardAs({}, "Klaud"); }, "Klaud has no often-heard-as words."},
        {"a term gone", [&] { return recorded.side->setHeardAs({"x"}, "Brandel"); },
         "Brandel is no longer in the word list."},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(item.run(), item.message);
        // Compares whole entries, since a change of the often-heard-as words leaves the list of
        // terms as it was.
        EXPECT_EQ(recorded.side->list().entries(), recorded.store.load().entries());
    }
}

// Covers the single term that comes from a review, with an optional misheard word, and the
// sentence returned for each outcome.
TEST(AppWordList, AddsTheReviewsTerm) {
    struct Case {
        const char* name;
        std::vector<std::string> listed;
        std::string term;
        std::optional<std::string> heardAs;
        std::string message;
    };
    std::vector<std::string> thousand;
    for (int index = 0; index < 1000; ++index) thousand.push_back("term" + std::to_string(index));
    // Runs of spaces shrink to one, so "Amber   Vale" is added as "Amber Vale". A term listed in
    // another case keeps its listed spelling and still takes the new word. A misheard word that
    // equals the term apart from case is dropped: "Klaud" with "klaud" is added without one.
    const Case cases[] = {
        {"added", {}, "Amber   Vale", std::nullopt, "Added \u201CAmber Vale\u201D to the word list."},
        {"added, heard as", {}, "Klaud", "cloud", "Added \u201CKlaud\u201D to the word list, often heard as \u201Ccloud\u201D."},
        {"listed in another case", {"Klaud"}, "KLAUD", "cloud",
         "\u201CKlaud\u201D is in the word list, often heard as \u201Ccloud\u201D."},
        {"the term as its own word", {}, "Klaud", "klaud", "Added \u201CKlaud\u201D to the word list."},
        {"nothing", {}, "  ", std::nullopt, "Nothing to add to the word list."},
        {"too long", {}, longTerm(), std::nullopt,
         "\u201C" + longTerm() + "\u201D is longer than 100 characters, so it was not added."},
        {"full", thousand, "Brandel", std::nullopt,
         "The word list is full (1000 terms), so \u201CBrandel\u201D was not added."},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        RecordedWordList recorded;
        if (!item.listed.empty()) recorded.toolAdds(item.listed);
        EXPECT_EQ(recorded.side->addReviewTerm(item.term, item.heardAs), item.message);
    }
    // A word already there still names it.
    RecordedWordList recorded;
    // The first call adds the term and the word, the second finds both. It answers with the "is in
    // the word list" sentence, and "cloud" is stored once, not twice.
    recorded.side->addReviewTerm("Klaud", "cloud");
    EXPECT_EQ(recorded.side->addReviewTerm("Klaud", "cloud"),
              "\u201CKlaud\u201D is in the word list, often heard as \u201Ccloud\u201D.");
    EXPECT_EQ(recorded.side->heardAs("Klaud"), std::vector<std::string>{"cloud"});
    // A term that is not listed gives no value at all.
    EXPECT_EQ(recorded.side->heardAs("Brandel"), std::nullopt);
}

// Terms come first in the order they were added, then the names in sorted order, then words from
// the corrections. "anna" is left out because "Anna" is already there, which leaves Bert and zoe
// of the three names.
TEST(AppWordList, TheMeetingVocabularyTakesTermsThenSortedNamesThenCorrections) {
    RecordedWordList recorded;
    recorded.toolAdds({"Quillmark", "Anna"});
    recorded.names = {"zoe", "Bert", "anna"};
    recorded.corrections = CorrectionList({Correction{"bull request", "pull request"}});
    // No load or refresh came before, so the vocabulary is built from the file as it is at this
    // moment.
    const std::vector<std::string> vocabulary = recorded.side->meetingVocabulary({});
    // Has to stop the test when it fails: `begin() + 4` on a shorter vector would run past its
    // end.
    ASSERT_GE(vocabulary.size(), 4U);
    EXPECT_EQ(std::vector<std::string>(vocabulary.begin(), vocabulary.begin() + 4),
              (std::vector<std::string>{"Quillmark", "Anna", "Bert", "zoe"}));
    // "pull" comes from the corrected side "pull request", whose words are offered one by one.
    EXPECT_NE(std::find(vocabulary.begin(), vocabulary.end(), "pull"), vocabulary.end());

    std::vector<std::string> hundred;
    // Makes 120 terms despite the vector's name. With the two from before that is 122, more than
    // the 100 the vocabulary holds, so the terms use up all the room and no name such as "Bert"
    // gets in.
    for (int index = 0; index < 120; ++index) hundred.push_back("term" + std::to_string(index));
    recorded.toolAdds(hundred);
    const std::vector<std::string> full = recorded.side->meetingVocabulary({});
    EXPECT_EQ(full.size(), 100U);
    EXPECT_EQ(std::find(full.begin(), full.end(), "Bert"), full.end());
}

TEST(AppWordList, AFailedWriteLeavesTheFileAndReadsItAgain) {
    RecordedWordList recorded;
    recorded.toolAdds({"Quillmark"});
    recorded.side->load();
    const std::string before = testsupport::readFile(recorded.file);
    // The lock file cannot be opened.
    fs::remove(recorded.folder / "words.json.lock");
    // A directory takes the lock file's name. The file has to be removed first, because
    // `create_directory` does not replace one.
    fs::create_directory(recorded.folder / "words.json.lock");
    // Taken just before the change, so the check below measures the failed change alone.
    const int reads = recorded.reads;
    const WordListAddResult result = recorded.side->addWords({"Klaud", "Brandel"});
    // `rfind` with position 0 can match at the very start and nowhere else, so a result of 0 means
    // "begins with the prefix".
    EXPECT_EQ(result.message.rfind(AppWordList::saveFailedPrefix, 0), 0U) << result.message;
    // Both terms come back, so the caller still has them after the failure.
    EXPECT_EQ(result.unadded, (std::vector<std::string>{"Klaud", "Brandel"}));
    EXPECT_EQ(testsupport::readFile(recorded.file), before);
    // The one extra read brings memory back to the file's content. Without it the list could go on
    // showing terms that were never saved.
    EXPECT_EQ(recorded.reads, reads + 1);
    EXPECT_EQ(recorded.terms(), std::vector<std::string>{"Quillmark"});
    // Removing goes through the same failure and reports it with the same prefix.
    EXPECT_EQ(recorded.side->removeWords({"Quillmark"}).rfind(AppWordList::saveFailedPrefix, 0), 0U);
}

TEST(AppWordList, ADamagedFileTurnsTheListOffWithItsProblem) {
    apptests::testApplication();
    RecordedWordList recorded;
    testsupport::writeFile(recorded.file, "{ not json");
    // The view is made before the first read, so the problem reaches it through the refresh and
    // not at its making.
    std::unique_ptr<WordListView> table(recorded.side->makeWordListView());
    recorded.table = table.get();
    recorded.side->refresh();
    ASSERT_TRUE(recorded.side->problem().has_value());
    EXPECT_EQ(recorded.side->problem()->rfind(AppWordList::readFailedPrefix, 0), 0U);
    EXPECT_NE(recorded.side->problem()->find(AppWordList::offSuffix), std::string::npos);
    // The table gets the whole problem text as its feedback and no entries, so the user sees why
    // the list is empty.
    EXPECT_EQ(table->feedbackLabel()->text().toStdString(), *recorded.side->problem());
    EXPECT_TRUE(table->entries().empty());
    // Every refresh reads again while it is off; a fixed file turns it on.
    recorded.side->refresh();
    // The file did not change between the two refreshes, yet it was read twice: the unchanged-file
    // shortcut does not apply while there is a problem.
    EXPECT_EQ(recorded.reads, 2);
    // Clears the damaged content away, so the tool's store starts without a file.
    fs::remove(recorded.file);
    recorded.toolAdds({"Klaud"});
    recorded.side->refresh();
    EXPECT_EQ(recorded.side->problem(), std::nullopt);
    // The old problem text must leave the table together with the problem.
    EXPECT_EQ(table->feedbackLabel()->text().toStdString(), "");
    EXPECT_EQ(table->entries().size(), 1U);
}

// `murmel words add` as a child over the recorded support folder.
std::unique_ptr<testsupport::ChildProcess> toolAdding(const RecordedWordList& recorded, const std::string& term) {
    // The variable has to be set while the child is created, since a process gets its environment
    // at its start. The scope ends when the function returns, with the child already under way.
    const testsupport::EnvironmentScope support("AUREN_SUPPORT_DIR", recorded.folder.path().string());
    auto child = std::make_unique<testsupport::ChildProcess>(AUREN_MURMEL_PATH, std::vector<std::string>{"words", "add", term});
    // Gives the tool an end of file at once should it read its input.
    child->closeInput();
    return child;
}

// Uses a real process and a real folder watcher, so the change travels the whole way from another
// program to the list.
TEST(AppWordList, TheToolsChangeReachesTheTableThroughTheWatcher) {
    RecordedWordList recorded;
    recorded.side->load();
    // Runs queued work when told to, which keeps the refresh on the test's own thread. It is
    // declared before the watcher that uses it and so outlives it.
    ManualExecutor main;
    const std::unique_ptr<FolderWatcher> watcher =
        FolderWatcher::make(recorded.folder.path(), main, [&recorded] { recorded.side->refresh(); }, testsupport::testEnv());
    ASSERT_NE(watcher, nullptr);
    // The tool has ended before the waiting starts, so what remains to wait for is the watcher's
    // report.
    EXPECT_EQ(toolAdding(recorded, "Quillmark")->wait(), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        main.runUntilIdle();
        return !recorded.terms().empty();
    }));
    EXPECT_EQ(recorded.terms(), std::vector<std::string>{"Quillmark"});
    // The tool may touch the folder more than once, with its lock file and the list itself.
    // However many refreshes follow, the list pushes once, because its content changed once.
    EXPECT_EQ(recorded.pushes, 1);
}

// Starts the tool in the middle of the app's own change. Were the tool not to wait, it would read
// a file without "Klaud", and one of the two writes would undo the other.
TEST(AppWordList, TheToolWaitsForTheAppsChangeAndBothSurvive) {
    RecordedWordList recorded;
    recorded.side->load();
    std::unique_ptr<testsupport::ChildProcess> child;
    recorded.side->change([&](WordList& list) {
        list.add("Klaud", WordListSource::user, Date{});
        child = toolAdding(recorded, "Quillmark");
        // The tool has the lock file open: it waits for the lock.
        const std::string fds = "/proc/" + std::to_string(child->pid()) + "/fd";
        // Linux shows a process's open files as links under `/proc/<pid>/fd`. Descriptors come and
        // go while they are being listed, so both calls take an `error_code` and a failed look
        // just leads to another try.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(fds, error)) {
                if (fs::read_symlink(entry.path(), error).filename() == "words.json.lock") return true;
            }
            return false;
        }));
    });
    // Must come after `change` has returned. Waiting inside the callback would hang: the child
    // waits for the lock, and the lock is held until the callback ends.
    EXPECT_EQ(child->wait(), 0);
    // The order shows who went first: the app's term was saved, then the tool read that file and
    // added its own.
    EXPECT_EQ(recorded.store.load().terms(), (std::vector<std::string>{"Klaud", "Quillmark"}));
}

}  // namespace AppWordListTests
}  // namespace auren
