/*
 * Drives the dictation history's app side over real files: what it asks before clearing or
 * deleting, what the section and footer show, and how Run Again hears kept audio. HistorySide sets
 * the scene for most tests: keep() writes records straight to disk, make() or launch() then makes
 * the delegate and ties the side to it, and settle() carries queued writes through to their
 * results. Questions land in `asked` in place of a message box. Seeds therefore come before
 * make(), and load() comes before checks that mean to read the disk again. The last two tests need
 * no HistorySide: one answers the live message box, one times drafts.
 */
#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLabel>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>

#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenAppModel/Dictation/Control/DictationHistoryRecorder.hpp"
#include "AurenApp/History/AppDictationHistory.hpp"
#include "AurenApp/MainWindow/History/HistoryPane.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenAudio/Dictation/DictationAudioWriter.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Dictation/HistoryAudio.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"
#include "MainWindow/History/HistoryFixtures.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace AppDictationHistoryTests {

namespace fs = std::filesystem;
using apptests::DelegateSettingsHarness;

// A recognizer session that hears `words` in whatever audio it is given.
struct HeardSession final : SpeechSession {
    explicit HeardSession(std::string heard) : words(std::move(heard)) {}
    std::string words;
    // The audio is ignored, so the words come back even for silence and a test can't tell from
    // them what was played.
    void append(const PCMFrame&, std::stop_token) override {}
    std::vector<TranscriptSegment> finish(std::stop_token) override {
        // One segment is returned whether or not any frame came, which keeps the text a rerun
        // starts from fixed.
        return {TranscriptSegment{.id = "1", .start = 0, .end = 1, .text = words}};
    }
    void cancel() noexcept override {}
};

// A delegate whose history side works over a real history folder in its
// fresh home; every question is recorded and answered with `answer`; Run
// Again's recognizer hears `rerunWords` and tells the locales it opened.
struct HistorySide {
    // Declared first because `folder` is built from its `support` path, and so destroyed last,
    // after the service and the side that work over it.
    DelegateSettingsHarness harness;
    fs::path folder = harness.support / "History";
    std::shared_ptr<DictationHistoryService> service;
    // Shared, like the three below that the callbacks capture, so a callback kept in the hooks
    // still has a valid target when this member is gone.
    std::shared_ptr<std::vector<HistoryAlert>> asked = std::make_shared<std::vector<HistoryAlert>>();
    // Index of the button the next question gets. The default 1 is the button that keeps things
    // ("Keep Them", "Keep It", "Cancel"), so a test that sets nothing deletes nothing.
    std::shared_ptr<std::size_t> answer = std::make_shared<std::size_t>(1);
    std::shared_ptr<AppDictationHistory> side;
    // Holds a filler ("um") and a lower-case "report", so that filler removal and a correction
    // each leave a visible mark on the result.
    std::shared_ptr<std::string> rerunWords = std::make_shared<std::string>("um send the report");
    std::shared_ptr<std::vector<std::string>> rerunLocales = std::make_shared<std::vector<std::string>>();

    explicit HistorySide(const std::string& name) : harness(name) {
        service = DictationHistoryService::make(store(), harness.defaults(), harness.main);
        // The delegate gets the very service the test holds, so what a test reads from `service`
        // is what the app works with.
        harness.makeHistory = [service = service] { return AppHistory::over(service); };
        SpeechService speech = harness.speech->service(harness.speech);
        // Only the session maker is replaced; the rest of the harness's speech service stays. The
        // language is the one argument looked at.
        speech.makeSession = [words = rerunWords, locales = rerunLocales](
                                 const std::string& locale, SpeechBackend, const std::vector<std::string>&, bool,
                                 TranscriptUpdateHandler, std::stop_token) -> std::shared_ptr<SpeechSession> {
            locales->push_back(locale);
            // The words are read when a session opens, so a test may change `*rerunWords` up to
            // that moment.
            return std::make_shared<HeardSession>(*words);
        };
        // Installed while the harness has no delegate yet: the side puts its hooks in first, and
        // bind() gives it the delegate later.
        side = AppDictationHistory::install(
            harness.hooks,
            AppDictationHistoryParts{.service = service,
                                     .main = harness.main,
                                     .env = testsupport::testEnv(),
                                     .defaults = harness.defaults(),
                                     .peopleNames = {},
                                     .speech = speech,
                                     .model = nullptr,
                                     .environment = {}},
            [asked = asked, answer = answer](const HistoryAlert& alert, QWidget*) {
                // Recorded before it is answered, so the size of `asked` is the number of
                // questions put.
                asked->push_back(alert);
                return *answer;
            });
    }

    // A new store over the same folder at each call, apart from the service's own state. What is
    // written through it reaches the service only when the service reads the file again.
    DictationHistoryStore store() const {
        return DictationHistoryStore(folder, testsupport::testEnv());
    }

    // The delegate, bound, with the history read.
    AurenAppDelegate& make() {
        AurenAppDelegate& delegate = harness.make();
        // Must follow harness.make(), which creates the delegate that is bound here.
        side->bind(harness.delegate);
        load();
        return delegate;
    }

    // The delegate launched (the history's handlers installed and started).
    AurenAppDelegate& launch() {
        harness.hooks.showSettings = [] {};
        AurenAppDelegate& delegate = harness.make();
        side->bind(harness.delegate);
        // No load() here, unlike make(): the records must show up through what the launch itself
        // starts.
        delegate.applicationDidFinishLaunching();
        settle();
        return delegate;
    }

    // A dictation kept in the file, with a second of audio or without.
    DictationRecord keep(const std::string& text, bool audio, Date date = std::chrono::time_point_cast<Date::duration>(
                                                                  std::chrono::system_clock::now())) {
        const DictationHistoryStore written = store();
        const DictationRecord record = apptests::dictation(text, "Notes", std::nullopt, date);
        // The store's returned record is passed on, since callers use its id to find the audio
        // file.
        if (!audio) return written.append(record, std::nullopt);
        // The audio folder has to be there before the writer is made, and the writer goes by the
        // record's id, which is how audioURL(kept.id) finds the file later.
        written.prepareAudioFolder();
        DictationAudioWriter writer(written, record.id, testsupport::testEnv());
        // Ten frames of 1600 samples at 16000 Hz are 0.1 s each, starting at 0.0, 0.1 and so on to
        // 0.9, which makes one second without gaps.
        for (int i = 0; i < 10; ++i) writer.append(PCMFrame(std::vector<float>(1600, 0.1f), 16000, 1, i * 0.1));
        // The audio is finished first, so the record is appended with its audio already complete.
        return written.append(record, writer.finish());
    }

    // Every write queued so far done and its results applied (a failed
    // write shows as the service's problem).
    void settle() {
        // Results applied on the main executor can queue more writes, so one flush and one run may
        // not be enough; three rounds cover such follow-ups.
        for (int round = 0; round < 3; ++round) {
            // Only a timeout fails the test here; a write that failed passes, because some tests
            // damage the file on purpose.
            EXPECT_NE(service->flush(60), DictationHistoryService::FlushResult::timedOut);
            harness.main->runUntilIdle();
        }
    }
    void load() {
        service->reload();
        settle();
    }

    // The history file stands where a folder does: it cannot be read.
    void damageFile() const {
        // Needs a home where no history file has been written: a folder can't be created over a
        // file of the same path.
        fs::create_directories(store().fileURL());
        // The file inside makes the folder non-empty, so a removal that handles only files and
        // empty folders would not get rid of it.
        testsupport::writeFile(store().fileURL() / "inside", "x");
    }
};

TEST(AppDictationHistory, ARetentionChangeSweepsAndOffersToClearOnlyWhatIsKept) {
    // `old` is two fresh records plus one ten days old; `unreadable` has no records, only a folder
    // in the file's place.
    enum class Seed { nothing, two, old, unreadable };
    struct Case {
        const char* name;
        Seed seed;
        HistoryRetention to;
        std::size_t answer;
        std::optional<std::string> asked;
        std::size_t left;
    };
    // The first case changes 30 days to 30 days, so nothing is asked or removed. In the unreadable
    // case the answer is 1, to keep, and the 0 left only says that no record can be read from such
    // a file.
    const std::vector<Case> cases = {
        {"the same value", Seed::two, HistoryRetention::days30, 0, std::nullopt, 2},
        {"off with nothing kept", Seed::nothing, HistoryRetention::off, 0, std::nullopt, 0},
        {"off with an unreadable file", Seed::unreadable, HistoryRetention::off, 1,
         "History is off. Also clear what the history file keeps (it could not be read)?", 0},
        {"off, the kept ones kept", Seed::two, HistoryRetention::off, 1,
         "History is off. Also clear the 2 dictations already kept?", 2},
        {"off, the kept ones cleared", Seed::two, HistoryRetention::off, 0,
         "History is off. Also clear the 2 dictations already kept?", 0},
        {"7 days removes an older one", Seed::old, HistoryRetention::days7, 0, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistorySide history(std::string("history-retention-") + c.name);
        // Every case starts from 30 days, under which the ten-day-old record is still within its
        // time.
        history.harness.storeDefaults({{"historyRetention", "30"}});
        if (c.seed == Seed::two || c.seed == Seed::old) {
            history.keep("First", false);
            // Of the two, the second has audio when the seed is `two`, so clearing also meets a
            // record that owns an audio file.
            history.keep("Second", c.seed == Seed::two);
        }
        if (c.seed == Seed::old) {
            // Ten days is inside the starting 30 and outside the new 7, so only the change can
            // remove this record: three are kept and two are left.
            history.keep("Ten days ago", false,
                         std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now()) -
                             std::chrono::hours(24 * 10));
        }
        if (c.seed == Seed::unreadable) history.damageFile();
        // Made after the seeds are on disk, so the service has read them and the question can give
        // their number.
        history.make();
        *history.answer = c.answer;
        history.side->changeHistoryRetention(c.to);
        history.settle();
        // Reads the file again, so the count below is what the disk holds and not just what the
        // service remembers.
        history.load();
        EXPECT_EQ(history.service->retention(), c.to);
        if (c.asked) {
            ASSERT_EQ(history.asked->size(), 1u);
            const HistoryAlert& alert = history.asked->front();
            EXPECT_EQ(alert.message, *c.asked);
            EXPECT_EQ(alert.informative,
                      "New dictations are no longer kept. The ones already kept stay on this computer until you clear "
                      "them.");
            // The order matters: the answer is an index into this list, so 0 clears and 1 keeps.
            EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Clear History", "Keep Them"}));
        } else {
            EXPECT_TRUE(history.asked->empty());
        }
        EXPECT_EQ(history.service->records().size(), c.left);
    }
}

TEST(AppDictationHistory, TurningAudioOffOffersToDeleteTheAudioAlreadyKept) {
    // A stray file is audio on disk without a record, which can only be found by looking at the
    // folder and not at the records.
    enum class Seed { oneWithAudio, strayFile, textOnly };
    struct Case {
        const char* name;
        Seed seed;
        std::size_t answer;
        bool backOnFirst;
        std::optional<std::string> what;
    };
    const std::vector<Case> cases = {
        {"one record with audio, kept", Seed::oneWithAudio, 1, false, "1 dictation"},
        {"one record with audio, deleted", Seed::oneWithAudio, 0, false, "1 dictation"},
        {"audio files that no record lists", Seed::strayFile, 1, false, "earlier dictations"},
        {"no audio at all", Seed::textOnly, 0, false, std::nullopt},
        {"audio keeping on again before the question", Seed::oneWithAudio, 0, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistorySide history(std::string("history-audio-") + c.name);
        // Present in all cases, so the record with audio is one of two, and the question must
        // count 1 and not 2.
        history.keep("Text only", false);
        if (c.seed == Seed::oneWithAudio) history.keep("Spoken", true);
        if (c.seed == Seed::strayFile) {
            history.store().prepareAudioFolder();
            // A random id ties the file to no record, so the question can't give a number and
            // speaks of "earlier dictations".
            testsupport::writeFile(history.store().audioURL(UUID::random()), std::string(2500, 'a'));
        }
        AurenAppDelegate& delegate = history.make();
        ASSERT_TRUE(history.service->keepsAudio());
        // Measured before the toggle, because after a deletion the size would be 0 and the
        // expected sentence below would no longer match the one asked.
        const std::int64_t bytes = history.service->audioBytes().value_or(0);
        *history.answer = c.answer;
        delegate.performSetup(SetupAction::toggleHistoryAudio);
        EXPECT_FALSE(history.service->keepsAudio()) << "the setting changes at once";
        // Toggled back before settle() runs the queued work, so by the time the question would be
        // put, audio is being kept again and there is nothing to ask.
        if (c.backOnFirst) delegate.performSetup(SetupAction::toggleHistoryAudio);
        history.settle();
        if (!c.what) {
            EXPECT_TRUE(history.asked->empty());
        } else {
            ASSERT_EQ(history.asked->size(), 1u);
            const HistoryAlert& alert = history.asked->front();
            EXPECT_EQ(alert.message, "Also delete the audio already kept?");
            EXPECT_EQ(alert.informative, "New dictations no longer keep their audio. The audio of " + *c.what + " (" +
                                             HistoryAudio::sizeText(bytes) +
                                             ") stays on this computer until you delete it; their text stays in "
                                             "History either way.");
            EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Delete Audio", "Keep It"}));
        }
        history.load();
        EXPECT_EQ(history.service->records().size(), c.seed == Seed::oneWithAudio ? 2u : 1u)
            << "the texts always stay";
        // Answer 0 alone does not mean deleted: the cases with no audio and with keeping on again
        // also carry 0 but never get a question.
        const bool deleted = c.what && c.answer == 0;
        bool listed = false;
        for (const DictationRecord& record : history.service->records()) listed = listed || record.audio.has_value();
        // With audio seeded and the answer 1, a record still lists its audio; with 0 the record
        // stays but its audio entry must be gone.
        EXPECT_EQ(listed, c.seed == Seed::oneWithAudio && !deleted);
        if (deleted) EXPECT_EQ(history.service->audioBytes().value_or(0), 0);
    }
}

// The way on is tested with audio already on disk, so the silence can't be explained by there
// being nothing to ask about.
TEST(AppDictationHistory, TurningAudioKeepingOnNeverAsks) {
    HistorySide history("history-audio-on");
    history.harness.storeDefaults({{"historyKeepAudio", false}});
    history.keep("Spoken", true);
    AurenAppDelegate& delegate = history.make();
    ASSERT_FALSE(history.service->keepsAudio());
    delegate.performSetup(SetupAction::toggleHistoryAudio);
    history.settle();
    EXPECT_TRUE(history.service->keepsAudio());
    // Looks at the stored setting as well as the service, so the change is known to have been
    // written down.
    EXPECT_EQ(history.harness.stored("historyKeepAudio"), nlohmann::json(true));
    EXPECT_TRUE(history.asked->empty());
}

// With nothing kept, the action must do nothing at all; otherwise the question names the count,
// and only answer 0 deletes.
TEST(AppDictationHistory, ClearHistoryFromSettingsAsksWithWhatItDeletes) {
    struct Case {
        const char* name;
        int kept;
        bool unreadable;
        std::size_t answer;
        std::optional<std::string> informative;
        std::size_t left;
    };
    const std::vector<Case> cases = {
        {"nothing kept", 0, false, 0, std::nullopt, 0},
        {"one kept, cancelled", 1, false, 1,
         "All 1 dictation kept on this computer are deleted, with their audio. Text already written into other apps "
         "stays there.",
         1},
        {"two kept, cleared", 2, false, 0,
         "All 2 dictations kept on this computer are deleted, with their audio. Text already written into other apps "
         "stays there.",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistorySide history(std::string("history-clear-") + c.name);
        // Only the first record has audio, so the clearing case covers one with an audio file and
        // one without.
        for (int i = 0; i < c.kept; ++i) history.keep("Kept " + std::to_string(i), i == 0);
        AurenAppDelegate& delegate = history.make();
        EXPECT_EQ(delegate.setupState().historyCount, c.kept) << "Settings counts what the history keeps";
        *history.answer = c.answer;
        delegate.performSetup(SetupAction::clearHistory);
        history.settle();
        history.load();
        if (c.informative) {
            ASSERT_EQ(history.asked->size(), 1u);
            EXPECT_EQ(history.asked->front().message, "Clear History?");
            EXPECT_TRUE(history.asked->front().warning);
            EXPECT_EQ(history.asked->front().informative, *c.informative);
            EXPECT_EQ(history.asked->front().buttons, (std::vector<std::string>{"Clear History", "Cancel"}));
        } else {
            EXPECT_TRUE(history.asked->empty());
        }
        EXPECT_EQ(history.service->records().size(), c.left);
    }
}

// Each block has its own home, and paneHistory() builds what the pane would show from the service
// alone, so no window is needed.
TEST(AppDictationHistory, TheFooterShowsTheRetentionOrTheHistorysProblemInOrange) {
    {
        HistorySide history("history-footer-retention");
        history.harness.storeDefaults({{"historyRetention", "7"}});
        history.keep("Kept", false);
        history.make();
        const HistoryPane::History shown = AppDictationHistory::paneHistory(*history.service);
        EXPECT_EQ(shown.footer, "Kept on this computer for 7 days. Nothing is copied unless you choose Copy.");
        // No colour means the footer keeps its normal look; only a problem sets one.
        EXPECT_FALSE(shown.footerColor);
        EXPECT_TRUE(shown.clearEnabled);
        EXPECT_EQ(shown.records.size(), 1u);
    }
    {
        HistorySide history("history-footer-problem");
        history.damageFile();
        history.make();
        const HistoryPane::History shown = AppDictationHistory::paneHistory(*history.service);
        ASSERT_TRUE(history.service->problem());
        // The footer must be the service's own problem text, whatever its wording, in place of the
        // retention sentence.
        EXPECT_EQ(shown.footer, *history.service->problem());
        ASSERT_TRUE(shown.footerColor);
        EXPECT_EQ(shown.footerColor->name().toStdString(), "#ff9500");
        EXPECT_TRUE(shown.unreadable);
        EXPECT_TRUE(shown.clearEnabled) << "an unreadable file can still be cleared";
    }
    {
        HistorySide history("history-footer-empty");
        history.make();
        EXPECT_FALSE(AppDictationHistory::paneHistory(*history.service).clearEnabled);
    }
}

TEST(AppDictationHistory, TheSectionIsMadeFilledAndKeptCurrentAtEveryChange) {
    HistorySide history("history-section-current");
    history.keep("Already kept", false);
    // launch() and not make(), because this test needs the installed handlers that keep an open
    // section current.
    AurenAppDelegate& delegate = history.launch();
    delegate.mainWindowController().show(MainSection::history, true);
    // The section's pane may come only after some turns of the main executor, so the test waits
    // for it before the cast.
    ASSERT_TRUE(history.harness.runUntil([&] { return delegate.mainWindow()->existingController(MainSection::history); }));
    auto* pane = dynamic_cast<HistoryPane*>(delegate.mainWindow()->existingController(MainSection::history));
    ASSERT_NE(pane, nullptr) << "the History section is the side's pane, not a placeholder";
    // The pane's rows are a variant and not all need be records, so only the records' texts are
    // collected, in the order shown.
    const auto texts = [&] {
        std::vector<std::string> made;
        for (const auto& row : pane->rows()) {
            if (const auto* record = std::get_if<DictationRecord>(&row)) made.push_back(record->text);
        }
        return made;
    };
    EXPECT_EQ(texts(), std::vector<std::string>{"Already kept"});
    EXPECT_EQ(pane->footer()->text().toStdString(),
              "Kept on this computer for 30 days. Nothing is copied unless you choose Copy.");
    EXPECT_TRUE(pane->clearButton()->isEnabled());

    // Added through the service this time, without audio, so the open pane must learn of it by
    // itself.
    history.service->add(apptests::dictation("Just now", "Notes", std::nullopt,
                                             std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now())),
                         nullptr);
    history.settle();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Just now", "Already kept"}));

    // A dictation another program wrote into the file shows once the
    // section is shown again.
    history.keep("Written by the tool", false);
    // Leaving for Settings and coming back is what makes the section read the file again; until
    // then the service knows nothing of the new record.
    delegate.mainWindowController().show(MainSection::settings, true);
    delegate.mainWindowController().show(MainSection::history, true);
    history.settle();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Written by the tool", "Just now", "Already kept"}));

    history.side->changeHistoryRetention(HistoryRetention::forever);
    history.settle();
    EXPECT_EQ(pane->footer()->text().toStdString(),
              "Kept on this computer until you delete them. Nothing is copied unless you choose Copy.");

    // The pane's own Clear History, confirmed in the pane, empties the folder.
    pane->clearHistory();
    // The pane asks with its own box here, so the question does not go through the recorder in
    // `asked`.
    ASSERT_NE(pane->openAlert(), nullptr);
    for (QAbstractButton* button : pane->openAlert()->buttons()) {
        if (button->text() == QStringLiteral("Clear History")) {
            // The loop ends right after the click, since the click closes the box and its buttons
            // should not be touched after that.
            button->click();
            break;
        }
    }
    history.settle();
    EXPECT_TRUE(texts().empty());
    EXPECT_FALSE(pane->clearButton()->isEnabled());
    // A new store reads the folder itself, which shows that the records left the disk and not only
    // the list.
    EXPECT_TRUE(history.store().load().records.empty());
}

TEST(AppDictationHistory, RunAgainWithTheAudioDeletedBehindTheAppsBackSaysItIsGone) {
    HistorySide history("history-rerun-missing");
    const DictationRecord kept = history.keep("Spoken", true);
    history.make();
    // A reference into the service's list, good only while that list is not replaced; nothing
    // between here and the rerun reloads it.
    const DictationRecord& record = history.service->records().at(0);
    ASSERT_TRUE(record.audio);
    ASSERT_TRUE(history.side->historyAudioURL(record));
    fs::remove(history.store().audioURL(kept.id));
    // The same record, still listing audio, now gives no path: the file itself is looked for at
    // each call.
    EXPECT_FALSE(history.side->historyAudioURL(record));
    EXPECT_FALSE(history.side->historyAudioURL(apptests::dictation("No audio"))) << "a record without audio has none";

    LaunchedTask<DictationRerunReport> task = launch(history.harness.main, history.side->runAgain(record));
    ASSERT_TRUE(history.harness.runUntil([&] { return task.isFinished(); }));
    // Caught by hand because both the kind and the exact message are checked, and EXPECT_THROW
    // would tell only the type.
    try {
        task.get();
        FAIL() << "Run Again did not fail";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_STREQ(error.what(), "The audio of this dictation is no longer on this computer.");
    }
}

TEST(AppDictationHistory, RunAgainHearsTheKeptAudioWithTodaysLanguageAndSettings) {
    struct Case {
        const char* name;
        bool removeFillers;
        std::string want;
    };
    // Both start from "um send the report". The correction turns "report" into "Report" in both;
    // with fillers removed "um" goes and the sentence then starts with a capital.
    const std::vector<Case> cases = {
        {"fillers removed", true, "Send the Report"},
        {"fillers kept", false, "um send the Report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistorySide history(std::string("history-rerun-") + c.name);
        history.harness.storeDefaults({{"removeFillers", c.removeFillers}, {"spokenCode", false}});
        history.keep("Send the report", true);
        AurenAppDelegate& delegate = history.make();
        // Adopted after the dictation was kept, so "Report" in the result shows that the rerun
        // uses the corrections of now.
        delegate.adoptCorrections(CorrectionList({Correction{.heard = "report", .meant = "Report"}}));
        const DictationRecord record = history.service->records().at(0);
        LaunchedTask<DictationRerunReport> task = launch(history.harness.main, history.side->runAgain(record));
        ASSERT_TRUE(history.harness.runUntil([&] { return task.isFinished(); }));
        const DictationRerunReport report = task.get();
        EXPECT_EQ(report.id, record.id);
        EXPECT_EQ(report.languageNow, delegate.dictationLanguage().locale());
        // Comparing the whole list also shows that exactly one session was opened for the run.
        EXPECT_EQ(*history.rerunLocales, std::vector<std::string>{delegate.dictationLanguage().locale()});
        EXPECT_EQ(report.written.now, c.want);
        EXPECT_EQ(report.written.then, "Send the report");
        history.settle();
        // The rerun's text is only reported; the kept one must read as before once all queued work
        // is done.
        EXPECT_EQ(history.service->records().at(0).text, "Send the report") << "Run Again changes no record";
    }
}

TEST(AppDictationHistory, RunAgainStopsOnceTheDelegateIsGone) {
    HistorySide history("history-rerun-gone");
    history.keep("Spoken", true);
    history.make();
    // Copied, so the record stays valid whatever happens to the service's list once the delegate
    // goes.
    const DictationRecord record = history.service->records().at(0);
    // Relies on the side not owning the delegate it was bound to; a strong reference there would
    // keep it alive and the run would go on.
    history.harness.delegate.reset();
    // Lets work already queued finish, along with any hold it has on the delegate, before the
    // rerun starts.
    history.harness.main->runUntilIdle();
    LaunchedTask<DictationRerunReport> task = launch(history.harness.main, history.side->runAgain(record));
    ASSERT_TRUE(history.harness.runUntil([&] { return task.isFinished(); }));
    EXPECT_THROW(task.get(), CancellationError);
}

TEST(AppDictationHistory, TheLiveQuestionIsModalWithTheChangeFirstAndTheDefault) {
    apptests::testApplication();
    const AppDictationHistory::Ask ask = AppDictationHistory::liveQuestion();
    const HistoryAlert alert = HistoryAlert::confirmClear(*HistoryPane::clearTarget(3, false));
    // Both buttons are tried, since the returned index has to follow alert.buttons and not the
    // place a button has in the box.
    for (const std::size_t choose : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(choose);
        std::vector<std::string> titles;
        std::string defaultTitle;
        std::string text;
        // Answered from inside the box's own event loop.
        std::function<void()> answer;
        // Takes itself by reference so that it can set the timer again, which is why the function
        // is declared before it is assigned. The references hold because ask() returns only after
        // the box is answered.
        answer = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The box may not be up yet, or another may be active, so it looks again every 10 ms
            // until the right one is visible.
            if (box == nullptr || box->objectName() != QStringLiteral("historyAlert") || !box->isVisible()) {
                QTimer::singleShot(10, answer);
                return;
            }
            for (QAbstractButton* button : box->buttons()) titles.push_back(button->text().toStdString());
            defaultTitle = box->defaultButton() ? box->defaultButton()->text().toStdString() : std::string();
            text = box->text().toStdString();
            for (QAbstractButton* button : box->buttons()) {
                // The click ends the box's event loop, which lets ask() return; without it the
                // test would hang.
                if (button->text().toStdString() == alert.buttons[choose]) button->click();
            }
        };
        // Set before ask(), which blocks: the timer can then fire only inside the box's own event
        // loop.
        QTimer::singleShot(0, answer);
        EXPECT_EQ(ask(alert, nullptr), choose);
        // The box may list its buttons in an order of its own, so the titles are compared sorted.
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, (std::vector<std::string>{"Cancel", "Clear History"}));
        EXPECT_EQ(defaultTitle, "Clear History");
        EXPECT_EQ(text, "Clear History?");
    }
}

TEST(AppDictationHistory, ADraftIsTimedFromListeningToItsEnd) {
    // A fixed instant; all other times are offsets from it, so the result does not depend on the
    // clock.
    const Date down{std::chrono::seconds{1'800'000'000}};
    const auto at = [&](double seconds) {
        return down + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    };
    struct Case {
        const char* name;
        std::vector<std::pair<DictationPhase, double>> statuses;
        double seconds;
    };
    // Listening at 2 and failing at 5.5 gives 3.5 seconds. Timed to the making of the record at 30
    // it would be 28. Without a listening phase there is no start, so the length is 0.
    const std::vector<Case> cases = {
        {"never reached listening", {{DictationPhase::preparing, 1}, {DictationPhase::failed, 2}}, 0},
        {"failed while listening", {{DictationPhase::listening, 2}, {DictationPhase::failed, 5.5}}, 3.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UUID id = UUID::random();
        // Starts without an id: the draft takes it from the utterance id of the statuses, as
        // checked on the record below.
        std::optional<DictationHistoryDraft> draft =
            DictationHistoryDraft{.id = std::nullopt, .date = down, .app = std::nullopt, .language = "en-US"};
        for (const auto& [phase, when] : c.statuses) {
            DictationStatus status;
            status.phase = phase;
            status.utteranceID = id;
            DictationHistoryRecorder::notePhase(draft, status, at(when));
        }
        // The draft is read after the failed phase, so noting a failure must leave it in place for
        // the record still to be made.
        const DictationRecord record = DictationHistoryRecorder::makeRecord(DictationHistoryRecorder::RecordRequest{
            .draft = *draft,
            .end = DictationRecord::EndText{.text = "Partly heard"},
            .outcome = DictationRecord::Outcome::afterFailure("The microphone stopped.", std::nullopt, false, false, false, false),
            .heard = "partly heard",
            .fixes = {},
            .unwritten = "",
            .now = at(30)});
        EXPECT_EQ(record.id, id);
        EXPECT_DOUBLE_EQ(record.seconds, c.seconds) << "timed until the failure, not until the record is made";
    }
}

}  // namespace AppDictationHistoryTests
}  // namespace auren
