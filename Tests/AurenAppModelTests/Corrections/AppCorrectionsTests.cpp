/*
 * Checks how edits of dictations, meetings and reviews become rules from heard to meant words, and
 * how these rules reach the corrections file and the list in use. Each test builds a Corrections
 * fixture, whose callbacks give the app its list and its permission to write, and record what the
 * app hands back. The checks then compare the file, the list in use, the session's last texts and
 * the status lines. One test starts this same binary a second time, to show that two processes
 * changing one file at once lose no rule.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/Corrections/AppCorrections.hpp"
#include "AurenSpelling/SystemSpellChecker.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

// The process environment, which POSIX leaves to the program to declare; the two-process test
// copies it for its child.
extern char** environ;

namespace auren {
namespace AppCorrectionsTests {

namespace fs = std::filesystem;
using Rules = std::vector<Correction>;

// The app's corrections over a real support folder and the real spell
// checker; the status line and the lists taken into use are recorded.
struct Corrections {
    // Declared before the file path, which is built from it: members are initialized in the order
    // they are declared.
    testsupport::TemporaryFolder support;
    fs::path file = support / "corrections.json";
    // Shared with the app, so a test can set the last dictation here and read back what learning
    // made of it.
    std::shared_ptr<DictationSessionState> session = std::make_shared<DictationSessionState>();
    // What the app sees as its current list. It starts empty and is not loaded from the file, so a
    // rule that a test saves to disk alone is not in use until the app adopts it.
    CorrectionList inUse;
    // Read through the fixture at each call, so a test can turn it off halfway.
    bool writable = true;
    std::vector<std::string> told;
    int adopted = 0;
    // Declared last, so that the fixture lets go of it first: its callbacks use the members above.
    std::shared_ptr<AppCorrections> app;

    // The callbacks hold a pointer to this fixture, so it has to stay where it was built; a copy
    // would share an app that still talks to the first one.
    Corrections() {
        // Captured by value in the dictionary callback below, which is called long after this
        // local is gone.
        const SystemSpellChecker checker;
        app = AppCorrections::make(AppCorrectionsContext{
            .file = file,
            .env = testsupport::testEnv(),
            .session = session,
            .current = [this] { return inUse; },
            .writable = [this] { return writable; },
            .adopt =
                [this](const CorrectionList& list) {
                    inUse = list;
                    // Counted apart from the list, so a test can notice an adoption that leaves
                    // the same entries.
                    ++adopted;
                },
            .tell = [this](const std::string& message) { told.push_back(message); },
            .isDictionaryWord = [checker](const std::string& word) { return checker.knows(word, std::nullopt); },
        });
    }

    // Loads the file anew at each call, so the comparison is with what was saved and not with
    // something held in memory.
    Rules onDisk() const { return CorrectionsFile::load(file, testsupport::testEnv()).entries(); }

    // Recognized and final text are the same here, as for a dictation that no rule has touched.
    // The id decides later whether an edit belongs to this dictation.
    void lastDictation(const std::string& text, const UUID& id) {
        session->lastTranscript = text;
        session->lastRecognized = text;
        session->lastTranscriptID = id;
    }
};

// The edited text goes first into learn, the recognized one second. The two sentences share
// "please run" and "now", so the rule covers just the stretch that differs: "cube control" becomes
// "kubectl".
TEST(AppCorrectionsTests, AnEditOfTheLastDictationLearnsItsRuleOnce) {
    Corrections corrections;
    const UUID id = UUID::random();
    corrections.lastDictation("please run cube control now", id);
    const Rules rule = {Correction{.heard = "cube control", .meant = "kubectl"}};

    const std::optional<CorrectionsLearnResult> first =
        corrections.app->learn("please run kubectl now", "please run cube control now", id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->learned, rule);
    // With a rule learned, no edit comes back; the second call below learns nothing and does
    // return it.
    EXPECT_FALSE(first->edit);
    EXPECT_EQ(corrections.onDisk(), rule);
    EXPECT_EQ(corrections.inUse.entries(), rule);
    // The id given to learn is that of the last dictation, so both of its texts follow the edit.
    EXPECT_EQ(corrections.session->lastTranscript, "please run kubectl now");
    EXPECT_EQ(corrections.session->lastRecognized, "please run kubectl now");

    // The same edit again: the list already applies it, nothing is saved.
    const std::string saved = testsupport::readFile(corrections.file);
    const std::optional<CorrectionsLearnResult> again =
        corrections.app->learn("please run kubectl now", "please run cube control now", id);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->learned.empty());
    ASSERT_TRUE(again->edit);
    EXPECT_EQ(again->edit->recognized, "please run cube control now");
    EXPECT_EQ(again->edit->edited, "please run kubectl now");
    EXPECT_EQ(again->edit->dictation, id);
    // Still the one adoption of the first call: the repeat neither replaced the list nor, as the
    // next check shows, changed the file.
    EXPECT_EQ(corrections.adopted, 1);
    EXPECT_EQ(testsupport::readFile(corrections.file), saved);
}

// The first rule is put straight into the list in use and not into the file, so the file's absence
// at the end proves that neither call saved anything.
TEST(AppCorrectionsTests, RulesAlreadyAppliedAreDroppedAndDeclinedOnesComeBackWithTheEdit) {
    Corrections corrections;
    corrections.inUse.add(Correction{.heard = "cube control", .meant = "kubectl"});
    // Only a rule the list already applies, and a single dictionary word
    // without a neighbour.
    const std::optional<CorrectionsLearnResult> applied = corrections.app->learn("kubectl", "cube control", {});
    ASSERT_TRUE(applied);
    EXPECT_TRUE(applied->learned.empty());
    // A rule that is already applied counts as neither learned nor declined; it is dropped from
    // both lists.
    EXPECT_TRUE(applied->declined.empty());
    EXPECT_TRUE(applied->edit);

    // Learned as it stands, this rule would turn each later "cat" into "bat". It is handed back as
    // declined instead, together with the edit it came from.
    const std::optional<CorrectionsLearnResult> declined = corrections.app->learn("bat", "cat", {});
    ASSERT_TRUE(declined);
    EXPECT_TRUE(declined->learned.empty());
    EXPECT_EQ(declined->declined, (Rules{Correction{.heard = "cat", .meant = "bat"}}));
    ASSERT_TRUE(declined->edit);
    EXPECT_EQ(declined->edit->edited, "bat");
    EXPECT_FALSE(fs::exists(corrections.file)) << "nothing new is saved";
    EXPECT_EQ(corrections.adopted, 0);
}

// The id given to learn is a fresh random one and so not the session's. The call succeeds, but the
// newer dictation's texts must not be overwritten by the older edit.
TEST(AppCorrectionsTests, LearningFromAnOlderDictationLeavesTheLastAlone) {
    Corrections corrections;
    corrections.lastDictation("the latest words", UUID::random());
    ASSERT_TRUE(corrections.app->learn("run kubectl", "run cube control", UUID::random()));
    EXPECT_EQ(corrections.session->lastTranscript, "the latest words");
    EXPECT_EQ(corrections.session->lastRecognized, "the latest words");
}

// A change can fail because the app may not write, or because the file cannot be parsed when it is
// read for the change. Whichever way the list is changed, both must end alike: a false answer, one
// status line, and the file and list untouched.
TEST(AppCorrectionsTests, ChangesThatCannotBeSavedLeaveTheFileAndTheListAlone) {
    struct Case {
        const char* name;
        bool writable;
        std::string contents;
        // Only the beginning of the status line; what may follow it is left open.
        std::string message;
    };
    // The first file is valid JSON, so only the flag can cause that refusal. In the second case
    // the flag allows the change, and the broken text is what stops it.
    const std::vector<Case> cases = {
        {"unreadable at launch", false, "{\"entries\": []}", AppCorrections::unreadableMessage},
        {"damaged under the lock", true, "{not json", "Could not save corrections: corrections.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Corrections corrections;
        corrections.writable = c.writable;
        testsupport::writeFile(corrections.file, c.contents);
        const Correction rule{.heard = "cube control", .meant = "kubectl"};
        // Each way of changing the list, reduced to whether it succeeded, so that one loop can
        // hold them all to the same result.
        const std::vector<std::function<bool()>> changes = {
            [&] { return corrections.app->learn("run kubectl", "run cube control", {}).has_value(); },
            [&] { return corrections.app->add(rule, std::nullopt); },
            [&] { return corrections.app->replace(rule, Correction{.heard = "a b", .meant = "c"}, std::nullopt); },
            [&] { return corrections.app->change([&](CorrectionList& list) { list.remove(rule); }); },
        };
        for (const auto& change : changes) EXPECT_FALSE(change());
        EXPECT_EQ(testsupport::readFile(corrections.file), c.contents);
        EXPECT_EQ(corrections.adopted, 0);
        // One line for each refused change, so a failure is neither silent nor told twice.
        ASSERT_EQ(corrections.told.size(), changes.size());
        // A search backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        for (const std::string& told : corrections.told) EXPECT_EQ(told.rfind(c.message, 0), 0u) << told;
    }
}

// The second process: adds its rule to the corrections file named in the
// environment, under the same lock; does nothing unless started so.
TEST(AppCorrectionsTests, SecondProcessAddsItsRule) {
    const char* file = std::getenv("AUREN_TEST_CORRECTIONS_FILE");
    if (!file) GTEST_SKIP() << "run by TwoProcessesKeepBothChanges";
    // Waits here until the parent gives up the lock, and then adds to the list the parent has just
    // saved. That is why this rule comes second in the parent's final check.
    CorrectionsFile::update(
        file, [](CorrectionList& list) { list.add(Correction{.heard = "jason", .meant = "JSON"}); },
        testsupport::testEnv());
}

// Whether process `pid` waits for a file lock.
bool waitsForLock(pid_t pid) {
    // Linux lists file locks here and marks a blocked request with an arrow. The line of a lock
    // already held has none, so holding a lock does not count as waiting.
    std::ifstream locks("/proc/locks");
    std::string line;
    // The spaces keep a short id from matching inside a longer number, such as 42 in 1420.
    const std::string id = " " + std::to_string(pid) + " ";
    while (std::getline(locks, line)) {
        if (line.find("->") != std::string::npos && line.find(id) != std::string::npos) return true;
    }
    return false;
}

// The change keeps its lock until the child is seen waiting for it, so the overlap is forced and
// not left to timing. If either side wrote back a list read before the other's change, one of the
// two rules would be missing at the end.
TEST(AppCorrectionsTests, TwoProcessesKeepBothChanges) {
    Corrections corrections;
    // Starts at 0 so that a spawn that never ran is caught before waitpid, where 0 would mean any
    // child of the process group.
    pid_t child = 0;
    const bool saved = corrections.app->change([&](CorrectionList& list) {
        // The other process starts while the app holds the lock.
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        // Limits the child to the one test; without the filter it would run this test too and
        // start children of its own.
        std::string filter = "--gtest_filter=AppCorrectionsTests.SecondProcessAddsItsRule";
        // Placed before the inherited entries, so a search from the front finds this file first.
        std::vector<std::string> environment = {"AUREN_TEST_CORRECTIONS_FILE=" + corrections.file.string()};
        for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
        // These pointers lead into the strings of the environment vector, so they are taken only
        // once it has stopped growing; a reallocation could leave them dangling.
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<char*> argv = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
        // A failed ASSERT leaves only this lambda and not the test, which goes on to the checks
        // after the change.
        ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
        // The child cannot get the lock before this callback returns, so seeing it blocked proves
        // that both are at work at once.
        ASSERT_TRUE(testsupport::waitUntil([&] { return waitsForLock(child); }));
        list.add(Correction{.heard = "cube control", .meant = "kubectl"});
    });
    ASSERT_TRUE(saved);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that skipped its test would also exit with 0, so the file's contents below have the
    // last word.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(corrections.onDisk(), (Rules{Correction{.heard = "cube control", .meant = "kubectl"},
                                           Correction{.heard = "jason", .meant = "JSON"}}));
}

// The file already has a rule for the same heard words with another meaning. Learning has to
// displace it, and the rollback has to bring it back, not merely remove the new rule.
TEST(AppCorrectionsTests, MeetingEditsLearnAndRollBack) {
    Corrections corrections;
    const Correction earlier{.heard = "cube control", .meant = "cube-control"};
    // Goes to the file alone while the list in use stays empty, so the displaced rule reported
    // below must have been found on disk.
    CorrectionsFile::save(CorrectionList(std::vector<Correction>{earlier}), corrections.file, testsupport::testEnv());
    const LiveHints::CorrectionLearningState state{.previous = {}, .other = {}, .managed = {}, .preexisting = {}};
    const LiveTextLearning learning = corrections.app->learnMeeting(state, "run cube control", "run kubectl");
    const Correction learned{.heard = "cube control", .meant = "kubectl"};
    EXPECT_EQ(learning.learned, (Rules{learned}));
    EXPECT_EQ(learning.owned, (Rules{learned}));
    EXPECT_EQ(learning.displaced, (Rules{earlier}));
    EXPECT_FALSE(learning.problem);
    EXPECT_EQ(corrections.onDisk(), (Rules{learned}));
    ASSERT_TRUE(learning.rollback);
    EXPECT_TRUE(learning.rollback());
    EXPECT_EQ(corrections.onDisk(), (Rules{earlier}));
    // The rollback also takes the restored list into use, which before the meeting held nothing.
    EXPECT_EQ(corrections.inUse.entries(), (Rules{earlier}));

    // Unwritable: the rollback answers false with the relaunch message.
    corrections.writable = false;
    // The permission is asked for when the rollback runs, not when it was made, so an undo that
    // worked a moment ago can be refused now.
    EXPECT_FALSE(learning.rollback());
    EXPECT_EQ(corrections.told.back(), AppCorrections::unreadableMessage);
    const LiveTextLearning refused = corrections.app->learnMeeting(state, "run cube control", "run kubectl");
    // No value at all means refused; a meeting that taught nothing gets an empty list instead, as
    // the last part shows.
    EXPECT_FALSE(refused.learned);
    EXPECT_FALSE(refused.owned);
    EXPECT_FALSE(refused.displaced);
    EXPECT_EQ(refused.problem, std::optional<std::string>("the corrections list is unavailable"));
    EXPECT_FALSE(refused.rollback);

    // Nothing taught and nothing managed: nothing saved, no undo.
    corrections.writable = true;
    // Learning and rolling back have adopted lists by now, so the count is compared with this
    // value and not with 0.
    const int adopted = corrections.adopted;
    const LiveTextLearning nothing = corrections.app->learnMeeting(state, "same words", "same words");
    EXPECT_EQ(nothing.learned, Rules{});
    EXPECT_FALSE(nothing.problem);
    EXPECT_FALSE(nothing.rollback);
    EXPECT_EQ(corrections.adopted, adopted);
}

// The pane as the app fills it.
struct FakePane final : CorrectionsPaneView {
    // The fills in the order they were shown, the latest at the back.
    std::vector<CorrectionsPaneFill> shown;
    void showDictation(const CorrectionsPaneFill& fill) override { shown.push_back(fill); }
    void showEntries(const std::vector<Correction>&) override {}
};

// The actions are fetched once, then used before there is a dictation, after one, and after the
// app is gone. So they must look up the state at each call and not keep what was there when they
// were made.
TEST(AppCorrectionsTests, ThePaneIsFilledWithTheDictationToFix) {
    Corrections corrections;
    const auto pane = std::make_shared<FakePane>();
    CorrectionsPaneActions actions = corrections.app->paneActions(pane);
    EXPECT_FALSE(actions.loadLast()) << "no last dictation";
    const CorrectionsPaneFill empty = corrections.app->lastDictation();
    EXPECT_FALSE(empty.editable);
    EXPECT_EQ(empty.report, std::optional<std::string>("No dictation yet. You can still add corrections below."));

    const UUID id = UUID::random();
    corrections.lastDictation("run cube control", id);
    // Learned before loading, so the pane must show the corrected text and not the words as
    // recognized.
    ASSERT_TRUE(actions.learn("run kubectl", "run cube control", id));
    ASSERT_TRUE(actions.loadLast());
    const CorrectionsPaneFill& last = pane->shown.back();
    EXPECT_EQ(last.text, "run kubectl");
    EXPECT_EQ(last.baseline, "run kubectl");
    EXPECT_EQ(last.dictation, id);
    EXPECT_TRUE(last.editable);
    EXPECT_FALSE(last.report);
    EXPECT_EQ(last.entries, (Rules{Correction{.heard = "cube control", .meant = "kubectl"}}));

    // The record names no app, so the heading speaks of "an app". Its heard text differs from its
    // text, which shows that the baseline comes from the latter.
    DictationRecord older({.id = UUID::random(), .language = "en-US", .text = "an older text", .heard = "x"});
    const CorrectionsPaneFill fromHistory = corrections.app->dictation(older);
    EXPECT_EQ(fromHistory.heading, "Dictation in an app \u2014 fix any misheard words, then Learn");
    EXPECT_EQ(fromHistory.baseline, "an older text");
    DictationRecord lastRecord({.id = id, .app = std::string("Editor"), .language = "en-US", .text = "run kubectl"});
    EXPECT_EQ(corrections.app->dictation(lastRecord).heading,
              "Dictation in Editor \u2014 fix any misheard words, then Learn");

    // Gone: the actions do nothing.
    corrections.app.reset();
    // An action that kept the app alive by itself would still load "run kubectl" here; false shows
    // that the actions do not own it.
    EXPECT_FALSE(actions.loadLast());
    EXPECT_FALSE(actions.learn("a", "b", std::nullopt));
}

TEST(AppCorrectionsTests, TheReviewLearnsFromItsEditAndWritesOnlyWhileTheFileMayChange) {
    Corrections corrections;
    // The check asks only that the edit teaches something, not which rules it gives.
    const Rules taught = corrections.app->reviewEditCorrections(
        ReviewWordEdit{.heard = "cube control", .meant = "kubectl", .before = "please run", .after = "now"});
    EXPECT_FALSE(taught.empty());
    // A writer is handed out only while the file may be written; once the flag is off, the last
    // check gets none.
    const std::optional<AppCorrections::CorrectionsWriter> writer = corrections.app->reviewCorrectionsWriter();
    ASSERT_TRUE(writer);
    (*writer)([](CorrectionList& list) { list.add(Correction{"get hub", "GitLab"}); });
    EXPECT_EQ(corrections.onDisk(), (Rules{Correction{"get hub", "GitLab"}}));
    // The writer takes nothing into use itself: the file's reload does.
    EXPECT_EQ(corrections.adopted, 0);
    // An exception thrown by the change passes through the writer, so its caller learns that the
    // change did not go through.
    EXPECT_THROW((*writer)([](CorrectionList&) { throw std::runtime_error("refused"); }), std::runtime_error);
    corrections.writable = false;
    EXPECT_FALSE(corrections.app->reviewCorrectionsWriter());
}

}  // namespace AppCorrectionsTests
}  // namespace auren
