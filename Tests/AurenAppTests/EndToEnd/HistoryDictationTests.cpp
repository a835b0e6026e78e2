/*
 * Drives one dictation through the app's delegate, from key press to saved record, then shows,
 * plays and clears it in the main window. The fixture builds the parts in its constructor and
 * hands them to the delegate; its destructor takes them down in a fixed order. Work for the main
 * executor runs only when the fixture drains it, so the test advances through runUntil, which also
 * lets Qt handle its events. Results are checked in the service's memory, in the pane, and in the
 * file read back through a separate store.
 */
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/History/AppDictationHistory.hpp"
#include "AurenApp/MainWindow/History/HistoryAudioPlayer.hpp"
#include "AurenApp/MainWindow/History/HistoryPane.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenAudio/Dictation/DictationAudioWriter.hpp"
#include "Dictation/Control/DictationSessionFixture.hpp"
#include "MainWindow/History/HistoryAudioFixture.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace HistoryDictationTests {

namespace fs = std::filesystem;
using apptests::FakeTargets;

// The app's delegate over a real history in a fresh home (the live audio
// writer, the history side as Murmel installs it), a real controller whose
// recognizer hears "hello world" from a tone microphone, the fake desktop and
// the key's actions driven by the test.
struct HistoryApp {
    // Declared first because members are initialised in order: the comma expression runs both
    // set-up calls before any other member is made, and the bool itself is just true.
    bool soundReady = (apptests::testApplication(), apptests::historySoundServer(), true);
    WorkerPool workers{2, "history-dictation"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    fs::path home = apptests::AppDisplay::shared().freshHome("history-dictation").at("HOME");
    std::shared_ptr<apptests::FakeSpeech> speechService = std::make_shared<apptests::FakeSpeech>();
    std::shared_ptr<FakeTargets> desktop = std::make_shared<FakeTargets>();
    // Empty until the parts fill it through the address given in the constructor, as with
    // keyAction below; hence the null checks in phaseIs and the destructor.
    std::shared_ptr<DictationController> controller;
    std::function<void(HotkeyAction)> keyAction;
    std::shared_ptr<DictationHistoryService> service;
    std::shared_ptr<std::vector<HistoryAlert>> asked = std::make_shared<std::vector<HistoryAlert>>();
    std::shared_ptr<AppDictationHistory> side;
    std::shared_ptr<AurenAppDelegate> delegate;

    HistoryApp() {
        fs::create_directories(home / "support");
        AppHooks hooks = AppHooks::absent();
        hooks.applyAppearance = [] {};
        hooks.showSettings = [] {};
        hooks.openMainWindowAtLaunch = [] {};
        AppParts parts = apptests::quietDictationParts(home, main);
        DictationHistoryStore store(home / "support" / "History", testsupport::testEnv());
        service = DictationHistoryService::make(std::move(store), parts.defaults, main);
        parts.history = AppHistory::over(service);
        // Asked per dictation id, so the recording setting is read at that moment; a null writer
        // means no audio is kept. The lambda holds its own reference to the service.
        parts.history.audioWriter = [service = service](const UUID& id) -> std::shared_ptr<DictationAudioWriter> {
            if (!service->recordsAudio()) return nullptr;
            return std::make_shared<DictationAudioWriter>(service->store(), id, testsupport::testEnv());
        };
        parts.makeController = apptests::controllersOver(main, &controller, [] {
            return apptests::scriptedDictation([] { return std::make_shared<apptests::ToneMicrophone>(10); },
                                               [] { return std::string("hello world"); });
        });
        parts.dictation = apptests::fakedDictationParts(
            {.speech = speechService, .desktop = desktop, .lang = "en_US.UTF-8", .keyAction = &keyAction});
        // Must come before the parts are moved into the delegate. An alert that arrives here is
        // noted and answered with 0 at once, so no dialog can hold up the test.
        side = AppDictationHistory::install(hooks, parts, [asked = asked](const HistoryAlert& alert, QWidget*) {
            asked->push_back(alert);
            return std::size_t{0};
        });
        // The parts are moved from here, so every change to them is made above. The history side
        // is bound once the delegate exists and before launch finishes.
        delegate = AurenAppDelegate::make(std::move(parts), hooks);
        side->bind(delegate);
        delegate->applicationDidFinishLaunching();
        main->runUntilIdle();
    }
    ~HistoryApp() {
        // Also reached when an ASSERT leaves the test early, perhaps in mid-dictation, so the
        // dictation is cancelled while the delegate still exists. The executor is drained between
        // the steps so that queued work runs before the next object is let go.
        if (controller) controller->cancel();
        main->runUntilIdle();
        if (delegate && delegate->mainWindow()) delegate->mainWindow()->window()->hide();
        if (delegate) delegate->applicationWillTerminate();
        delegate.reset();
        side.reset();
        main->runUntilIdle();
        controller.reset();
        main->runUntilIdle();
        workers.shutdown();
        main->runUntilIdle();
    }

    // Runs the delegate's executor and Qt's events until `condition` holds.
    bool runUntil(const std::function<bool()>& condition) {
        // Waits up to 60000 ms, then returns false. Draining inside the predicate is what moves
        // the app on, and doing it before the condition lets the condition see the results of that
        // work.
        return QTest::qWaitFor(
            [&] {
                main->runUntilIdle();
                return condition();
            },
            60000);
    }
    bool phaseIs(DictationPhase phase) const { return controller && controller->status().phase == phase; }
    DictationHistoryStore store() const {
        // A fresh store over the folder the service writes to, so load() shows what is on disk and
        // not what the service holds in memory.
        return DictationHistoryStore(home / "support" / "History", testsupport::testEnv());
    }
    std::vector<fs::path> audioFiles() const { return testsupport::filesUnder(service->store().audioDirectory()); }
};

TEST(HistoryDictation, ADictationIsKeptShownUnderTodayPlayedAndClearedWithClearHistory) {
    HistoryApp app;
    if (!app.delegate->dictationState().enabled) app.delegate->enable();
    // Waits for the key action too, since calling an empty std::function throws.
    ASSERT_TRUE(app.runUntil([&] { return app.delegate->dictationState().enabled && app.keyAction; }));

    // One dictation, from the key press to its result.
    app.keyAction(HotkeyAction::began);
    // The release is sent only once the controller is listening, so the press has taken effect
    // first.
    ASSERT_TRUE(app.runUntil([&] { return app.phaseIs(DictationPhase::listening); }));
    app.keyAction(HotkeyAction::ended);
    ASSERT_TRUE(app.runUntil([&] { return app.phaseIs(DictationPhase::result) && !app.delegate->isBusy(); }));
    // The size is tested first, so records()[0] is never read from an empty list; a record without
    // its audio keeps the wait going.
    ASSERT_TRUE(app.runUntil([&] {
        return app.service->records().size() == 1 && app.service->records()[0].audio.has_value();
    })) << "one record with its audio";
    // A copy, still usable for comparison after the history changes.
    const DictationRecord record = app.service->records()[0];
    // The first letter is left out so that "Hello world" matches as well as "hello world".
    EXPECT_NE(record.text.find("ello world"), std::string::npos) << record.text;
    EXPECT_EQ(record.app, std::optional<std::string>("Editor"));
    EXPECT_EQ(app.store().load().records.size(), 1u) << "written to the history file";

    // The History section shows it under Today.
    app.delegate->mainWindowController().show(MainSection::history, true);
    // Set by the predicate below; the cast gives null until the section has its pane. The two rows
    // are the day heading and the one record.
    HistoryPane* pane = nullptr;
    ASSERT_TRUE(app.runUntil([&] {
        pane = dynamic_cast<HistoryPane*>(app.delegate->mainWindow()->existingController(MainSection::history));
        return pane != nullptr && pane->rows().size() == 2;
    }));
    const auto rows = pane->rows();
    EXPECT_EQ(std::get<std::string>(rows[0]), "Today");
    EXPECT_EQ(std::get<DictationRecord>(rows[1]).id, record.id);
    ASSERT_NE(pane->selectedRecord(), nullptr);
    EXPECT_EQ(pane->selectedRecord()->id, record.id);

    // Its audio plays.
    {
        // The braces end this guard right after togglePlay, so it does not cover the waiting and
        // stopping that follow.
        const apptests::MediaOpenLeaks ignored;
        ASSERT_TRUE(pane->togglePlay());
    }
    ASSERT_TRUE(app.runUntil([&] { return pane->player().isPlaying(); }));
    EXPECT_EQ(pane->player().id(), std::optional<UUID>(record.id));
    pane->player().stop();

    // Clear History… empties the folder.
    pane->clearHistory();
    // clearHistory returns with its alert still open; the history is emptied by the button click
    // below. If no button had that text, the wait after the loop would time out.
    ASSERT_NE(pane->openAlert(), nullptr);
    for (QAbstractButton* button : pane->openAlert()->buttons()) {
        if (button->text() == QStringLiteral("Clear History")) {
            button->click();
            break;
        }
    }
    ASSERT_TRUE(app.runUntil([&] { return app.service->records().empty() && pane->rows().empty(); }));
    // The service's list can be empty before the file is, so the write is flushed before the store
    // reads it back.
    ASSERT_EQ(app.service->flush(60), DictationHistoryService::FlushResult::written);
    EXPECT_TRUE(app.store().load().records.empty());
    EXPECT_TRUE(app.audioFiles().empty());
    EXPECT_TRUE(app.asked->empty()) << "the pane asked, not the delegate";
}

}  // namespace HistoryDictationTests
}  // namespace auren
