/*
 * Joins the reading list to the launch, the main window and the quit. The launch and quit hooks
 * hold the side strongly, while the section maker holds it weakly and builds a new pane at each
 * call. On quit, a busy queue leads to a question about keeping or stopping the work, and an idle
 * one only has to get its list saved. True lets the quit go on; false keeps the app running. The
 * question is passed in as a function that returns the index of the chosen button, so the quit
 * logic depends on the order of the buttons.
 */
#include "AurenApp/Delegate/AppReading.hpp"

#include <QApplication>
#include <QString>

#include <string>
#include <utility>
#include <vector>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Reading/DesktopReadingFacts.hpp"
#include "AurenAppModel/MainWindow/MainSection.hpp"
#include "AurenApp/Reading/Section/ReadingPane.hpp"
#include "AurenApp/Reading/Section/ReadingSectionParts.hpp"
#include "AurenApp/MainWindow/Widgets/PlainTextQuestion.hpp"
#include "AurenApp/Reading/Preview/VoicePreview.hpp"
#include "AurenAppModel/Reading/ReadingRenderers.hpp"
#include "AurenApp/Reading/WebPages/ReadingWebPages.hpp"
#include "AurenContent/ReadingQueue/ReadingWorkQueue.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Launch/ChildProcessLauncher.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenStorage/UserStores/PronunciationStore.hpp"

namespace auren {

std::shared_ptr<AppReading> AppReading::install(AppHooks& hooks, std::shared_ptr<ReadingController> readings,
                                                Ask ask) {
    auto side = std::make_shared<AppReading>(Private{}, std::move(readings), std::move(ask));
    // These three hooks are assigned outright, so anything set in them earlier is lost; sides that
    // extend the launch step have to be installed afterwards.
    hooks.startReadings = [side] { side->start(); };
    hooks.readingShouldTerminate = [side] { return side->shouldTerminate(); };
    hooks.readingQuitCancelled = [side] { side->quitCancelled(); };
    return side;
}

std::shared_ptr<ReadingController> AppReading::liveController(const AppParts& parts, const Environment& environment,
                                                              std::function<std::set<NaturalVoicePack>()> installed) {
    const SystemEnv& env = parts.env.get();
    ReadingController::Request request{
        .main = parts.main,
        .support = parts.supportFolder.string(),
        .preferences = ReadingPreferences::standard(env, DesktopReadingFacts::musicFolder),
        .pronunciations =
            [url = parts.supportFolder / PronunciationStore::fileName, env] {
                // The file is read at each call, so an edit to the list counts from the next use.
                // A read that throws passes its exception on to whoever asked.
                return PronunciationStore(url, env).load();
            },
        .env = env,
        .environment = environment,
    };
    request.installedNaturalVoices = std::move(installed);
    request.interfaceLanguages = DesktopReadingFacts::interfaceLanguages;
    // The Trash is the controller's own step: the freedesktop Trash of
    // `environment`, told each file's place in the output folder.
    request.webPage = ReadingWebPages::reader(ReadingWebPages::Options{.timing = ReadingController::webPageTiming}, env);
    // System voices speak in the app; natural voices through the tool's
    // `say` helper, started by a launcher of the Reading list's own.
    WorkerPool* const pool = parts.main->workers();
    const std::shared_ptr<TaskTimer> timer = pool != nullptr ? pool->timer() : TaskTimer::live();
    // Uses the request's pronunciation reader, so it has to come before the request is moved away
    // below. The renderer and the controller thus work from the same list.
    request.renderer = ReadingRenderers::make(
        request.pronunciations, MaintenanceLauncher::make(ChildProcessLauncher::bundledExecutable(), parts.main, timer),
        env);
    return ReadingController::make(std::move(request));
}

const std::shared_ptr<ReadingPlayer>& AppReading::player(const std::shared_ptr<Executor>& main) {
    // Made on first need and kept, so later calls give the same player whatever executor they
    // pass. It stays unmade while a shared player is used.
    if (!player_) {
        WorkerPool* const pool = main->workers();
        player_ = ReadingSectionParts::player(main, pool != nullptr ? pool->timer() : TaskTimer::live());
    }
    return player_;
}

void AppReading::installSection(AppHooks& hooks, const AppParts& parts, const Environment& environment,
                                NaturalVoicesInstalledSignal* voicesInstalled) {
    // The maker does not keep the side alive; after the side is gone, the reading section too is
    // left to the earlier maker.
    const std::weak_ptr<AppReading> weak = weak_from_this();
    // Read-aloud's player, when that side is installed, is the one player:
    // a reading played from the section stops the one read aloud.
    hooks.settings.makeSectionPane = [weak, main = parts.main, envRef = parts.env, defaults = parts.defaults,
                                      environment, voicesInstalled, sharedPlayer = hooks.settings.readingPlayer,
                                      playsWithoutWindow = hooks.settings.playsWithoutWindow,
                                      earlier = std::move(hooks.settings.makeSectionPane)](
                                         MainSection section) -> QWidget* {
        const std::shared_ptr<AppReading> self = weak.lock();
        // Also the end of the chain: without an earlier maker the section gets no pane.
        if (section != MainSection::reading || !self) return earlier ? earlier(section) : nullptr;
        const SystemEnv& env = envRef.get();
        WorkerPool* const pool = main->workers();
        const std::shared_ptr<TaskTimer> timer = pool != nullptr ? pool->timer() : TaskTimer::live();
        std::shared_ptr<VoicePreview> preview = VoicePreview::make({.main = main, .environment = environment, .env = env});
        preview->renderNatural = VoicePreview::renderedByHelper(
            MaintenanceLauncher::make(ChildProcessLauncher::bundledExecutable(), main, timer), env);
        // The shared player is asked for at each pane, but the function giving it was captured at
        // installation, so a read-aloud side installed later would not be seen here. A missing
        // function or a null player falls back to the side's own.
        std::shared_ptr<ReadingPlayer> player = sharedPlayer ? sharedPlayer() : nullptr;
        if (!player) player = self->player(main);
        auto* pane = new ReadingPane(ReadingPane::Request{
            .controller = self->readings_,
            .player = std::move(player),
            .preview = std::move(preview),
            .main = main,
            .systemVoices = ReadingSectionParts::systemVoices(env),
            .installedPacks = ReadingSectionParts::installedPacks(environment, env),
            .voicesInstalled = voicesInstalled,
            .defaults = defaults,
        });
        // What read-aloud plays goes on when the main window closes.
        if (playsWithoutWindow) pane->playsWithoutWindow = playsWithoutWindow;
        return pane;
    };
}

AppReading::Ask AppReading::liveQuestion() {
    return [](const ReadingQuitAlert& alert) -> std::size_t {
        return PlainTextQuestion{.name = "readingQuitAlert",
                                 .warning = true,
                                 .message = alert.message,
                                 .informative = alert.informative,
                                 .buttons = alert.buttons,
                                 .defaultButton = alert.defaultButton,
                                 .escapeButton = alert.escapeButton}
            .ask();
    };
}

// Decides whether the quit may go on. The question can have two layouts, and the answer is matched
// against the one that was shown.
bool AppReading::shouldTerminate() const {
    ReadingController& readings = *readings_;
    const ReadingWorkQueue& queue = readings.queue();
    if (queue.isIdle()) return idleShouldTerminate();
    // Keeping the unfinished work needs a list that can be written and whose last save went
    // through; otherwise that choice is not offered.
    const bool canKeep = readings.writable() && !readings.writes().lastSaveFailed();
    const std::optional<std::string> title = readings.runningTitle();
    const std::size_t waiting = queue.pending().size();
    const std::size_t chosen = ask_(ReadingQuitAlert::busy(title ? &*title : nullptr, waiting, canKeep));
    // With keeping offered, button 0 keeps, 1 stops and any other cancels; without it, button 0
    // stops and any other cancels. So answer 1 stops the work in the first case and cancels the
    // quit in the second.
    const std::size_t stop = canKeep ? 1 : 0;
    if (canKeep && chosen == 0) return prepared(true);
    if (chosen == stop) return prepared(false);
    // Cancelled before anything was prepared, so there is nothing to take back.
    return false;
}

bool AppReading::idleShouldTerminate() const {
    ReadingController& readings = *readings_;
    // A list that cannot be written has nothing to save, so it must not hold up the quit.
    if (!readings.writable()) return true;
    const ReadingListWrites& writes = readings.writes();
    // Saved means that the writes have caught up and the last one succeeded. With 7 writes issued
    // and 7 applied the quit goes on; with 6 applied, or after a failure, one more save is tried
    // now.
    if (!writes.lastSaveFailed() && writes.appliedSequence() >= writes.writeSequence()) return true;
    if (readings.saveNow()) return true;
    const ReadingQuitAlert alert = ReadingQuitAlert::unsaved(readings.notice().value_or(std::string()));
    // Button 1 quits without the save; any other answer keeps the app open. The notice may be
    // absent, and the alert then gets an empty text.
    return ask_(alert) == 1;
}

bool AppReading::prepared(bool keep) const {
    ReadingController& readings = *readings_;
    // The preparation can fail, and only its success lets the quit go on.
    if (readings.prepareForQuit(keep)) return true;
    // The preparation is taken back before the user is told, so the list is not left prepared for
    // a quit that does not happen. The alert only informs, and its answer is ignored.
    readings.quitCancelled();
    (void)ask_(ReadingQuitAlert::notQuit(keep, readings.notice().value_or(std::string())));
    return false;
}

}  // namespace auren
