/*
 * Assembles the live services the dictation switch runs on, mostly as closures over the desktop,
 * audio and speech parts. Two shared objects tie them together: the hotkey factory stores the
 * chosen key in `watched`, which the text targets read back, and one synthetic key ledger goes to
 * both the key monitor and the targets. The factory captures `env` by reference, so the
 * environment must outlive the returned parts.
 */
#include "AurenAppModel/Dictation/Control/DictationParts.hpp"

#include <atomic>

#include "AurenAppModel/Dictation/Control/ExecutableReplacement.hpp"
#include "AurenAppModel/Dictation/Control/MicrophoneAvailability.hpp"
#include "AurenAudio/Capture/MicrophonePermission.hpp"
#include "AurenDesktop/Frontmost/ActiveApplication.hpp"
#include "AurenDesktop/HoldToTalk/GlobalHotkeyMonitor.hpp"
#include "AurenDesktop/Permissions/DisplayPermissions.hpp"
#include "AurenDictation/OnDevice/OnDeviceModel.hpp"

namespace auren {

namespace {

// Adapts the monitor to the switch's interface by plain forwarding; whatever its `start` throws
// passes through to the switch.
class MonitorHotkeyWatch final : public HotkeyWatch {
public:
    explicit MonitorHotkeyWatch(GlobalHotkeyMonitor::Request request) : monitor_(std::move(request)) {}
    void start() override { monitor_.start(); }
    void stop() noexcept override { monitor_.stop(); }
    void setSessionActive(bool active) override { monitor_.setSessionActive(active); }

private:
    GlobalHotkeyMonitor monitor_;
};

}  // namespace

DictationParts DictationParts::live(const SystemEnv& env, std::shared_ptr<Executor> main, Environment environment) {
    // The key the switch watches now, for the field calls.
    const auto watched = std::make_shared<std::atomic<HotkeyChoice>>(HotkeyChoice::rightOption);
    // The held keys typing lets go of, which the key's watch passes over.
    const auto syntheticKeys = std::make_shared<SyntheticKeyLedger>();
    return DictationParts{
        .speech = SpeechService::live(),
        .microphonePermission = [] { return MicrophoneAvailability::live(); },
        .accessibilityTrusted = [] { return DisplayPermissions::probe().accessibility; },
        .requestMicrophone = [] { return MicrophonePermission::request(); },
        .makeHotkeyWatch =
            [&env, main, watched, syntheticKeys](HotkeyChoice shortcut,
                                  std::function<void(HotkeyAction)> onAction) -> std::unique_ptr<HotkeyWatch> {
            // Stored before the monitor is made, so the targets already see the new key when the
            // watch starts. Stopping a watch does not reset it: the last chosen key stays the
            // answer.
            watched->store(shortcut);
            return std::make_unique<MonitorHotkeyWatch>(GlobalHotkeyMonitor::Request{
                .shortcut = shortcut,
                .onAction = std::move(onAction),
                .executor = main,
                .env = env,
                .display = {},
                .syntheticKeys = syntheticKeys});
        },
        .frontmostProcess = []() -> std::optional<int> {
            const auto application = ActiveApplication::current(std::nullopt);
            // A pid of 0 counts as no application, so callers never get it as a process number.
            if (!application || application->pid == 0) return std::nullopt;
            return static_cast<int>(application->pid);
        },
        .environment = std::move(environment),
        .targets = DictationTargets::live(env, [watched] { return watched->load(); }, syntheticKeys),
        .programReplaced = [program = std::make_shared<const ExecutableReplacement>(ExecutableReplacement::self())] {
            // `self()` ran once, when the parts were made; each call asks that same object, which
            // copies of this closure share.
            return program->replaced();
        },
        .localModel = OnDeviceModel::shared(),
    };
}

}  // namespace auren
