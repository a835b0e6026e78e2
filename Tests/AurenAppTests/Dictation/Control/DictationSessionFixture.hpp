#pragma once

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <stop_token>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppDisplay.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenAppModel/Dictation/Control/DictationKeyHandling.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenAppModelTests/Dictation/Control/DictationControlFixture.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::apptests {

// The field calls of a fake desktop: whether a grab is held, the focus and
// whether it is still there, and what a field capture gives or throws.
class FakeFields final : public TextInsertion {
public:
    FakeFields() : TextInsertion(DesktopAccess{testsupport::testEnv(), std::string(), nullptr}) {}

    bool secure = false;
    std::optional<Focus> focus = Focus{.window = 11, .topLevel = 10};
    bool stillThere = true;
    // None: the capture throws `captureError`.
    std::optional<InsertionTarget> field;
    std::optional<TextInsertionError> captureError = TextInsertionError::notWritable("The field cannot be read back.");
    mutable std::vector<int> accessibilityFor;

    bool isSecureInputActive() const override { return secure; }
    std::optional<Focus> currentFocus() const override { return focus; }
    bool stillFocused(const Focus& asked) const override { return stillThere && focus == asked; }
    InsertionTarget captureTarget() const override {
        if (field) return *field;
        throw *captureError;
    }
    void enableAccessibility(pid_t pid) const override { accessibilityFor.push_back(static_cast<int>(pid)); }
};

// The app's parts for a delegate whose dictation a test drives: a scratch
// `home` (config and support folders), no tray icon, history, folder watch
// or people; the test sets `makeController` and `dictation`.
inline AppParts quietDictationParts(const std::filesystem::path& home, std::shared_ptr<Executor> main) {
    AppHistory history;
    history.setHandlers = [](std::function<void()>, std::function<void(const std::string&)>) {};
    history.start = [] {};
    history.stop = [] {};
    history.flush = [](double) { return DictationHistoryService::FlushResult::written; };
    return AppParts{
        .env = testsupport::testEnv(),
        .main = std::move(main),
        .defaults = UserDefaults(home / "config", testsupport::testEnv()),
        .supportFolder = home / "support",
        .makeController = {},
        .history = std::move(history),
        .makeStatusItem = []() -> std::unique_ptr<StatusItem> { return nullptr; },
        .watchFolder = [](const std::filesystem::path&, std::function<void()>) -> ObserverToken {
            return std::make_shared<int>(0);
        },
        .refreshPeopleNames = [] {},
        .peopleNames = [] { return std::vector<std::string>{}; },
        .offMain = [](std::function<void()> work) { work(); },
        .exitLoop = [] {},
    };
}

// A desktop whose answers the test sets: the frontmost application, the
// terminal (none, one, or a focus that cannot be pinned), the web editor
// and the focused window typed into.
struct FakeTargets {
    std::optional<ActiveApplication::Application> front = ActiveApplication::Application{.pid = 4242, .name = "Editor"};
    std::shared_ptr<FakeFields> fields = std::make_shared<FakeFields>();
    std::optional<KeystrokeDestination> terminal;
    bool terminalUnpinned = false;
    std::optional<KeystrokeDestination> webEditor;
    std::optional<KeystrokeDestination> editable = KeystrokeDestination{.pid = 4242, .appName = "Editor", .isTerminal = false, .type = {}};

    static DictationTargets over(const std::shared_ptr<FakeTargets>& self) {
        return DictationTargets{
            .frontmost = [self] { return self->front; },
            .fields = self->fields,
            .captureTerminal = [self](HotkeyChoice) -> std::optional<KeystrokeDestination> {
                if (self->terminalUnpinned) throw std::runtime_error("The terminal's focus changed as dictation started.");
                return self->terminal;
            },
            .captureWebEditor = [self] { return self->webEditor; },
            .captureEditableField = [self] { return self->editable; },
            .applicationName = [](int pid) { return std::optional<std::string>("app-" + std::to_string(pid)); },
        };
    }
};

// A model fix that is finishing or not, with what it wrote.
class FakeFixRun final : public DictationFixRun {
public:
    bool isFinishing = false;
    int cancelled = 0;
    std::string wrote;
    std::string wroteOriginal;
    std::string handedIn;
    void submit(const std::string& text) override { handedIn += text; }
    std::string submitted() const override { return handedIn; }
    bool formatsCode() const override { return false; }
    bool finishing() const override { return isFinishing; }
    void cancel() override { ++cancelled; }
    std::string written() const override { return wrote; }
    std::string writtenOriginal() const override { return wroteOriginal; }
    Unwritten unwritten(const std::string& rest) const override { return Unwritten{rest, rest, false, false}; }
};

// A microphone that hears a quiet 440 Hz tone for `toneTenths` tenths of a
// second at once, then nothing until it is stopped.
class ToneMicrophone : public DictationCapture {
public:
    explicit ToneMicrophone(int toneTenths) : toneTenths_(toneTenths) {}
    void start() override {}
    void stop() override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    std::optional<CapturedAudio> nextFrame(std::stop_token token) override {
        std::unique_lock lock(mutex_);
        if (sent_ < toneTenths_) {
            std::vector<float> samples(1600);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                samples[i] = 0.2f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 *
                                                                 static_cast<double>(sent_ * 1600 + i) / 16000));
            }
            const double start = sent_ * 0.1;
            ++sent_;
            return CapturedAudio{.track = "mic", .frame = PCMFrame(std::move(samples), 16000, 1, start)};
        }
        changed_.wait(lock, token, [&] { return stopped_; });
        return std::nullopt;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    const int toneTenths_;
    int sent_ = 0;
    bool stopped_ = false;
};

// A microphone that gives no frames until it is stopped.
class SilentMicrophone final : public ToneMicrophone {
public:
    SilentMicrophone() : ToneMicrophone(0) {}
};

// A recognizer that hears the script's words once the key is released.
class ScriptedSpeech final : public DictationSpeech {
public:
    explicit ScriptedSpeech(std::string words) : words_(std::move(words)) {}
    void append(const PCMFrame&) override {}
    std::vector<TranscriptSegment> finish() override {
        return {TranscriptSegment{.id = "1", .start = 0, .end = 1, .text = words_}};
    }
    void cancel() noexcept override {}

private:
    std::string words_;
};

// A recognizer that hears nothing.
class DeafSpeech final : public DictationSpeech {
public:
    void append(const PCMFrame&) override {}
    std::vector<TranscriptSegment> finish() override { return {}; }
    void cancel() noexcept override {}
};

// A key watch that only hands the test the key's actions: what the app
// would watch, the test presses.
class HandedKeyWatch final : public HotkeyWatch {
public:
    void start() override {}
    void stop() noexcept override {}
};

// The dictation parts of a faked desktop: the fake speech service, a
// microphone and typing that are allowed, process 4242 in front, the fake
// desktop's targets and the language `lang`. The key watch is `makeWatch`
// when set, else a `HandedKeyWatch` whose actions go to `keyAction`.
struct FakedDictationRequest {
    std::shared_ptr<FakeSpeech> speech;
    std::shared_ptr<FakeTargets> desktop;
    std::string lang;
    std::function<void(HotkeyAction)>* keyAction = nullptr;
    std::function<std::unique_ptr<HotkeyWatch>(HotkeyChoice, std::function<void(HotkeyAction)>)> makeWatch{};
    std::function<bool()> programReplaced = [] { return false; };
};

inline DictationParts fakedDictationParts(FakedDictationRequest request) {
    auto makeWatch = std::move(request.makeWatch);
    if (!makeWatch) {
        makeWatch = [keyAction = request.keyAction](HotkeyChoice, std::function<void(HotkeyAction)> onAction)
            -> std::unique_ptr<HotkeyWatch> {
            *keyAction = std::move(onAction);
            return std::make_unique<HandedKeyWatch>();
        };
    }
    return DictationParts{
        .speech = request.speech->service(request.speech),
        .microphonePermission = [] { return std::string("authorized"); },
        .accessibilityTrusted = [] { return true; },
        .requestMicrophone = [] { return true; },
        .makeHotkeyWatch = std::move(makeWatch),
        .frontmostProcess = [] { return std::optional<int>(4242); },
        .environment = Environment{{"LANG", request.lang}},
        .targets = FakeTargets::over(request.desktop),
        .programReplaced = std::move(request.programReplaced),
    };
}

// The app's controller factory over `dependencies` (made anew for each
// controller), on `main`; the controller made last is kept in `made`.
inline std::function<std::shared_ptr<DictationController>(ControllerRequest)> controllersOver(
    std::shared_ptr<Executor> main, std::shared_ptr<DictationController>* made,
    std::function<DictationDependencies()> dependencies) {
    return [main = std::move(main), made, dependencies = std::move(dependencies)](ControllerRequest request) {
        *made = DictationController::make(DictationControllerSetup{
            .executor = main,
            .locale = request.locale,
            .startupTimeout = request.startupTimeout,
            .onUpdate = request.onUpdate,
            .dependencies = dependencies(),
        });
        return *made;
    };
}

// A microphone allowed, its frames from `capture`, a recognizer that hears
// `words()` once the key is released.
inline DictationDependencies scriptedDictation(std::function<std::shared_ptr<DictationCapture>()> capture,
                                               std::function<std::string()> words) {
    DictationDependencies dependencies;
    dependencies.permission = [] { return std::string("authorized"); };
    dependencies.makeCapture = std::move(capture);
    dependencies.makeSpeech = [words = std::move(words)](const DictationSpeechRequest&) {
        return std::make_shared<ScriptedSpeech>(words());
    };
    return dependencies;
}

// The controller's services for a dictation that stays preparing: the
// microphone is authorized and the recognizer's start waits until the test
// lets it go (then fails); or, with `listens`, one that starts at once and
// listens to a silent microphone. Each start is counted.
struct HeldSpeech {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> ended = std::make_shared<std::atomic<int>>(0);
    bool letGo = false;
    bool listens = false;
    std::string permission = "authorized";

    DictationDependencies dependencies() {
        DictationDependencies made;
        made.permission = [this] { return permission; };
        made.makeCapture = [] { return std::make_shared<SilentMicrophone>(); };
        made.makeSpeech = [released = released, started = started, ended = ended,
                           listens = listens](const DictationSpeechRequest&) -> std::shared_ptr<DictationSpeech> {
            ++*started;
            if (listens) {
                ++*ended;
                return std::make_shared<DeafSpeech>();
            }
            released.wait();
            ++*ended;
            throw std::runtime_error("No recognizer in this test.");
        };
        return made;
    }
    void open() {
        if (letGo) return;
        letGo = true;
        release.set_value();
    }
};

// One session over a controller with held speech, the fake desktop, and
// every call to the delegate's side recorded by name.
struct KeySessionFixture {
    WorkerPool workers{2, "dictation-key-tests"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    HeldSpeech speech;
    std::vector<DictationStatus> statuses;
    std::shared_ptr<DictationController> controller;
    std::shared_ptr<DictationSwitchState> state = std::make_shared<DictationSwitchState>();
    std::shared_ptr<DictationSessionState> session = std::make_shared<DictationSessionState>();
    std::shared_ptr<FakeTargets> desktop = std::make_shared<FakeTargets>();
    std::vector<std::string> calls;
    std::optional<DictationOverlayNotice> shown;
    bool replaced = false;
    bool languageSwitched = false;
    // Made for each accepted press when set.
    std::shared_ptr<FakeFixRun> nextPipeline;
    std::unique_ptr<DictationKeyHandling> keys;

    KeySessionFixture() {
        state->enabled = true;
        state->message = "Ready";
        controller = DictationController::make(DictationControllerSetup{
            .executor = main,
            .locale = "en-CA",
            .startupTimeout = 120,
            .onUpdate =
                [this](const DictationStatus& status) {
                    statuses.push_back(status);
                    if (keys) keys->noteStatus(status);
                },
            .dependencies = speech.dependencies(),
        });
        const auto record = [this](const char* name) {
            return [this, name] { calls.push_back(name); };
        };
        keys = std::make_unique<DictationKeyHandling>(
            DictationKeyContext{
                .state = state,
                .session = session,
                .controller = [this] { return controller; },
                .targets = FakeTargets::over(desktop),
                .programReplaced = [this] { return replaced; },
                .now = [] { return Date{std::chrono::seconds{1'800'000'000}}; },
                .disable =
                    [this](bool persist) {
                        calls.push_back(persist ? "disable:persist" : "disable");
                        state->enabled = false;
                        state->message = "Disabled";
                    },
                .synchronizeLanguage = [this] { return languageSwitched; },
                .locale = [] { return std::string("fr-CA"); },
                .rebuildMenu = record("rebuildMenu"),
                .overlay =
                    DictationOverlayControl{
                        .clearDismissed = record("overlay.clearDismissed"),
                        .show =
                            [this](const DictationOverlayNotice& notice) {
                                calls.push_back("overlay.show");
                                shown = notice;
                            },
                        .hide = record("overlay.hide"),
                        .scheduleHide = record("overlay.scheduleHide"),
                        .cancelHide = record("overlay.cancelHide"),
                        .endOpacitySample = record("overlay.endOpacitySample"),
                    },
                .refreshWordList = record("refreshWordList"),
                .takeCorrections = record("takeCorrections"),
                .restoreCorrections = record("restoreCorrections"),
                .audioWriter = {},
                .makeFixPipeline = [this] { return std::shared_ptr<DictationFixRun>(nextPipeline); },
            },
            testsupport::testEnv());
    }

    ~KeySessionFixture() {
        speech.open();
        controller->cancel();
        testsupport::waitUntil([&] {
            main->runUntilIdle();
            return speech.ended->load() == speech.started->load();
        });
        main->runUntilIdle();
        keys.reset();
        controller.reset();
        main->runUntilIdle();
        workers.shutdown();
    }

    // The controller was asked to begin by the last press.
    int begun() const {
        int count = 0;
        for (const DictationStatus& status : statuses) count += status.phase == DictationPhase::preparing ? 1 : 0;
        return count;
    }
    DictationPhase phase() const { return controller->status().phase; }
    int count(const std::string& name) const {
        int found = 0;
        for (const std::string& call : calls) found += call == name ? 1 : 0;
        return found;
    }
};

}  // namespace auren::apptests
