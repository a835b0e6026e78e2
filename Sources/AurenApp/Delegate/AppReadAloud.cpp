/*
 * Wires the process's read-aloud object to the menu, Settings and the reading list. Installation
 * only sets hooks; the callbacks and the chord wait for the launch's reading step, which runs
 * startReadAloud after whatever was hooked there before. From then on the list reports ended
 * readings and made parts to read-aloud, and read-aloud's own changes rebuild the status menu.
 * AppReading::install replaces the launch step without chaining, so it has to come before this
 * installation, while AppReading::installSection has to come after it to pick up the shared
 * player.
 */
#include "AurenApp/Delegate/AppReadAloud.hpp"

#include <string>
#include <utility>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/Reading/ReadAloudNotice.hpp"
#include "AurenAppModel/Reading/ReadingController.hpp"
#include "AurenContent/ReadingMedia/OpenAudio.hpp"
#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"
#include "AurenContent/ReadingPlayback/ReadPart.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenDesktop/Insertion/DesktopAccess.hpp"

namespace auren {

std::shared_ptr<AppReadAloud> AppReadAloud::install(AppHooks& hooks, std::shared_ptr<ReadingController> readings,
                                                    std::shared_ptr<ReadAloud> readAloud) {
    auto side = std::make_shared<AppReadAloud>(Private{}, std::move(readings), std::move(readAloud));
    hooks.dictation.readAloudMenuItem = [side] { return side->menuItem(); };
    hooks.settings.readingPlayer = [side] { return side->readAloud()->player(); };
    // Weak, unlike the hooks around it: the reading section hands copies of this function to its
    // panes, and such a copy does not keep the side alive. Without the side the answer is false.
    hooks.settings.playsWithoutWindow = [weak = std::weak_ptr<AppReadAloud>(side)](const UUID& id) {
        const auto self = weak.lock();
        return self && self->playsWithoutWindow(id);
    };
    hooks.settings.readSelection = [side] {
        return std::optional<SetupState::ReadSelectionRow>(
            SetupState::ReadSelectionRow{side->readAloud()->isOn(), side->readAloud()->problem()});
    };
    hooks.settings.performReadingSetup = [side, earlier = std::move(hooks.settings.performReadingSetup)](
                                             SetupAction action) {
        if (action == SetupAction::readSelection) {
            side->toggle();
        } else if (earlier) {
            earlier(action);
        }
    };
    // The earlier step goes first, so the reading list's own start has been called before
    // read-aloud attaches to it.
    hooks.startReadings = [side, earlier = std::move(hooks.startReadings)] {
        if (earlier) earlier();
        side->startReadAloud();
    };
    return side;
}

std::shared_ptr<ReadAloud> AppReadAloud::live(const AppParts& parts, const std::shared_ptr<ReadingController>& readings) {
    const std::shared_ptr<Executor> main = parts.main;
    WorkerPool* const pool = main->workers();
    const std::shared_ptr<TaskTimer> timer = pool != nullptr ? pool->timer() : TaskTimer::live();
    std::shared_ptr<ReadingPlayer> player = ReadingPlayer::make({
        .main = main,
        .timer = timer,
        .open = openAudio,
        .makeOutput = [weak = std::weak_ptr<Executor>(main)]() -> std::shared_ptr<ReadingSegmentOutput> {
            // The executor is locked each time an output is made, so this closure adds no owner of
            // it.
            return EngineSegmentOutput::make({weak.lock(), false});
        },
        .read = readPart,
    });
    // One notice is shared by every message, owned by the notify closure and so by the ReadAloud
    // that holds it.
    const auto notice = std::make_shared<ReadAloudNotice>(ReadAloudNotice::Request{main, timer});
    const std::reference_wrapper<const SystemEnv> env = parts.env;
    return ReadAloud::make(ReadAloud::Request{
        .main = main,
        .readings = ReadAloudList::over(readings),
        .player = std::move(player),
        .defaults = parts.defaults,
        .preferences = readings->preferences(),
        .registerChord = [main, env](std::function<void()> onPress) {
            auto chord = std::make_unique<ChordHotkey>(ChordHotkey::Request{
                .chord = ChordHotkey::readSelection(),
                .onPress = std::move(onPress),
                .executor = main,
                .env = env,
                .display = std::nullopt,
            });
            // The hotkey is started before it is handed over; the caller owns it through the
            // unique pointer, which ends it when dropped.
            chord->start();
            return chord;
        },
        .readSelection = [env] { return SelectedText::read(DesktopAccess{env, std::nullopt, nullptr}); },
        .notify = [notice](const std::string& title, const std::string& text) { notice->show(title, text); },
    });
}

void AppReadAloud::startReadAloud() {
    // A repeated launch step must not register the chord or replace the callbacks again.
    if (started_) return;
    started_ = true;
    // Read-aloud is made over this same list, so a strong pointer in the list's callbacks could
    // leave the two owning each other.
    const std::weak_ptr<ReadAloud> weak = readAloud_;
    readings_->onEnded = [weak](const UUID& id) {
        if (const auto readAloud = weak.lock()) readAloud->readingEnded(id);
    };
    readings_->feeds().onPartMade = [weak](const UUID& id) {
        if (const auto readAloud = weak.lock()) readAloud->readingProgressed(id);
    };
    // The box is captured rather than its present content, so a delegate bound later is still
    // found.
    readAloud_->onChange = [app = app_] {
        if (const auto self = app->lock()) self->rebuildMenu();
    };
    // Last, so that a change reported during the start already reaches the callbacks set above.
    readAloud_->start();
}

std::optional<StatusMenuItem> AppReadAloud::menuItem() const {
    // An absent item, not a disabled one, stands for nothing to stop; the menu has to be rebuilt
    // for it to appear or go, which onChange sees to.
    if (!readAloud_->isActive()) return std::nullopt;
    return StatusMenuItem{
        .title = stopTitle,
        .enabled = true,
        .shortcut = {},
        .action =
            [weak = std::weak_ptr<ReadAloud>(readAloud_)] {
                if (const auto readAloud = weak.lock()) readAloud->stop();
            },
    };
}

void AppReadAloud::toggle() const {
    // Settings is refreshed after the switch, and reads isOn and the problem afresh through its
    // hook, so a setting that did not take shows as it really is.
    readAloud_->setOn(!readAloud_->isOn());
    if (const auto app = app_->lock()) app->updateSettings();
}

}  // namespace auren
