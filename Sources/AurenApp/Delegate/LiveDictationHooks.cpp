/*
 * Fills the dictation's hooks with closures over one shared overlay link, which therefore lives as
 * long as the hooks that hold it. The overlay hooks act on the link directly when called. The two
 * observing hooks start nothing on installation: they begin to watch when they are called with a
 * listener and return the token for it.
 */
#include "AurenApp/Delegate/LiveDictationHooks.hpp"

#include <unistd.h>

#include <utility>
#include <vector>

#include "AurenApp/Dictation/Overlay/DictationLevelView.hpp"
#include "AurenApp/Dictation/Overlay/DictationOverlay.hpp"
#include "AurenApp/Dictation/Control/DictationOverlayLink.hpp"
#include "AurenAppModel/Dictation/Control/DictationSessionNotifications.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenDesktop/Frontmost/ActiveApplication.hpp"

namespace auren::LiveDictationHooks {

// The environment is captured by reference for the activation hook, so it must outlive the hooks.
void install(AppHooks& hooks, const SystemEnv& env, std::shared_ptr<Executor> main) {
    // The dictation overlay, held by the tear-down's hide for the delegate's
    // life.
    const std::shared_ptr<TaskTimer> timer = main->workers() ? main->workers()->timer() : TaskTimer::live();
    const std::shared_ptr<DictationOverlayLink> overlay = DictationOverlayLink::make(main, timer);
    hooks.dictation.timer = timer;
    hooks.dictation.overlay = overlay->control();
    hooks.hideOverlay = [overlay] { overlay->control().hide(); };
    // Launch step 4 and the opacity setting; the level bars of launch step
    // 12 (the frames reach the tap on the main executor).
    hooks.setOverlayOpacity = [overlay](double opacity) { overlay->overlay().setOpacity(opacity); };
    hooks.overlayLevelShown = [overlay] {
        // The level view may be absent, and a view that exists can still be hidden; only a visible
        // one counts as shown.
        const DictationLevelView* const view = overlay->overlay().levelView();
        return view != nullptr && view->isVisible();
    };
    hooks.addOverlayLevel = [overlay](double level) {
        // A level that arrives while there is no level view is dropped.
        if (DictationLevelView* const view = overlay->overlay().levelView()) view->add(level);
    };
    // Switching the preview off leaves a notice that asks for attention.
    hooks.settings.overlayShowsAttention = [overlay] { return overlay->overlay().showingAttention; };
    hooks.observeSessionChanges = [main](std::function<void(int interruption, bool suspending)> onChange) {
        return DictationSessionNotifications::observe(
            SystemBusConnector::live(), main,
            [onChange = std::move(onChange)](DictationSessionPolicy::Interruption interruption, bool starts) {
                // Translates the policy's enum into the hook's plain number: sleep becomes 0 and
                // every other interruption 1. The start of a sleep is thus passed on as (0, true)
                // and its end as (0, false).
                onChange(interruption == DictationSessionPolicy::Interruption::sleep ? 0 : 1, starts);
            });
    };
    hooks.observeAppActivation = [&env, main](std::function<void(int pid)> onActivation) -> ObserverToken {
        auto watch = std::make_shared<ActiveApplication>(ActiveApplication::Request{
            .onChange = [onActivation = std::move(onActivation)](
                            const ActiveApplication::Application& application) {
                onActivation(static_cast<int>(application.pid));
            },
            .executor = main,
            .env = env,
            .display = std::nullopt,
            .ownPid = ::getpid(),
        });
        // A null token tells the caller that nothing is being watched. Otherwise the token is the
        // watch itself, so holding it keeps the watch alive.
        if (!watch->start()) return nullptr;
        return watch;
    };
}

}  // namespace auren::LiveDictationHooks
