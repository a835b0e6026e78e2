/*
 * Sets up a dictation switch and its language side over fakes, so that tests can drive them step
 * by step without a microphone, a speech service or a real key. Main-side work queues on a manual
 * executor and runs when a test pumps it, while the speech answers come from worker threads and
 * can be held at a gate. A test sets the fields, calls make(), pumps with runUntil or
 * loadLanguages, and then reads the recorded calls. The fakes are shared pointers because the
 * closures handed out keep using them.
 */
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Dictation/Control/DictationLanguageControl.hpp"
#include "AurenAppModel/Dictation/Control/DictationSwitch.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenDesktop/HoldToTalk/HotkeyStartError.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::apptests {

// A door the fake speech service's calls wait at until the test opens it.
class Gate {
public:
    // Opens for good: nothing closes the gate again, and all the calls held at it are woken
    // together.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // The caller is counted under the lock before it waits, so a test that sees the count rise
    // knows that the call has reached the gate.
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        // The condition lets a call that comes after the opening straight through, and sends a
        // thread that woke for no reason back to waiting.
        changed_.wait(lock, [this] { return open_; });
    }
    int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    // Counts the calls that have arrived; it does not go down when they pass.
    int waiting_ = 0;
};

// The speech service's answers, called on the worker pool: locale lists and
// a model status for each locale ("installed" unless told), each call
// counted; a gate set by the test holds the calls at it.
struct FakeSpeech {
    // Guards the fields that workers read while a test may change them. The call counter is atomic
    // and does without it.
    std::mutex mutex;
    // The fixture's own locale, en-CA, is in the first list and not in the second.
    RecognizerLocales locales{{"en-CA", "en-GB", "en-US", "fr-CA", "fr-FR"}, {"en-US", "fr-FR"}};
    std::map<std::string, std::string> statuses;
    // While set, status checks throw it instead of answering; the locale lists are unaffected.
    std::optional<std::string> failure;
    std::shared_ptr<Gate> listGate;
    std::shared_ptr<Gate> statusGate;
    std::atomic<int> listCalls{0};
    // Filled before the gate, so a check that is still held there can already be seen.
    std::vector<std::string> checked;

    // Expects the shared pointer to this same object: the closures keep it, so the fake lives on
    // while a worker is still in a call.
    SpeechService service(const std::shared_ptr<FakeSpeech>& self) {
        SpeechService made;
        made.recognizerLocales = [self](std::stop_token) {
            ++self->listCalls;
            // The gate is copied out under the lock but passed without it; a call held there with
            // the mutex locked would block the other calls and the test itself.
            std::shared_ptr<Gate> gate;
            {
                std::lock_guard lock(self->mutex);
                gate = self->listGate;
            }
            if (gate) gate->pass();
            // Locked anew after the gate, so the answer is what the test has set by the time it
            // opens the gate.
            std::lock_guard lock(self->mutex);
            return self->locales;
        };
        made.assetStatus = [self](const std::string& locale, SpeechBackend, std::stop_token) {
            std::shared_ptr<Gate> gate;
            {
                std::lock_guard lock(self->mutex);
                self->checked.push_back(locale);
                gate = self->statusGate;
            }
            if (gate) gate->pass();
            std::lock_guard lock(self->mutex);
            if (self->failure) throw std::runtime_error(*self->failure);
            const auto found = self->statuses.find(locale);
            return found == self->statuses.end() ? std::string("installed") : found->second;
        };
        return made;
    }
    std::vector<std::string> checkedLocales() {
        std::lock_guard lock(mutex);
        return checked;
    }
};

// A watch of the key that only records, or refuses to start.
struct FakeWatches {
    int started = 0;
    int stopped = 0;
    // While set, start throws it and the start is not counted.
    std::optional<HotkeyStartError> refusal;
    // One entry for each watch made, including those whose start is then refused.
    std::vector<HotkeyChoice> shortcuts;
};

class FakeHotkeyWatch final : public HotkeyWatch {
public:
    explicit FakeHotkeyWatch(std::shared_ptr<FakeWatches> watches) : watches_(std::move(watches)) {}
    void start() override {
        if (watches_->refusal) throw *watches_->refusal;
        ++watches_->started;
    }
    void stop() noexcept override { ++watches_->stopped; }

private:
    std::shared_ptr<FakeWatches> watches_;
};

// A switch and its language side over the fakes, on a manual main executor,
// with the defaults in a scratch folder and every call to the delegate's
// side recorded by name.
struct DictationControlFixture {
    // Declared first and so destroyed last, since the main executor is built on it.
    WorkerPool workers{2, "dictation-control-tests"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    testsupport::TemporaryFolder scratch;
    std::filesystem::path config;
    std::shared_ptr<FakeSpeech> speech = std::make_shared<FakeSpeech>();
    std::shared_ptr<FakeWatches> watches = std::make_shared<FakeWatches>();
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<DictationSwitchState> state = std::make_shared<DictationSwitchState>();
    // This and the next three answers are read through the fixture at each call, so they may
    // change after make().
    std::string microphone = "authorized";
    bool accessibility = true;
    bool microphoneAnswer = true;
    bool busy = false;
    // Handed over in make(), so a test that needs another language sets it before.
    Environment environment{{"LANG", "en_CA.UTF-8"}};
    std::shared_ptr<DictationController> controller;
    std::shared_ptr<DictationLanguageControl> language;
    std::shared_ptr<DictationSwitch> dictation;

    explicit DictationControlFixture(const std::string& name) {
        config = scratch / name / "config";
        // The controller exists from the start; the switch and the language side wait for make(),
        // so that a test can set the fields first.
        controller = DictationController::make(DictationControllerSetup{
            .executor = main, .locale = "en-CA", .startupTimeout = 120, .onUpdate = [](const DictationStatus&) {}, .dependencies = {}});
    }

    // The order matters. The switch and the language side go first, and the jobs they left behind
    // run while the controller still exists; then the controller goes and its own last jobs run.
    // The workers stop at the end, when nothing is left to use them.
    ~DictationControlFixture() {
        dictation.reset();
        language.reset();
        main->runUntilIdle();
        controller.reset();
        main->runUntilIdle();
        workers.shutdown();
    }

    UserDefaults defaults() const { return UserDefaults(config, testsupport::testEnv()); }

    // Makes the two over the fixture's fields as they are now.
    void make() {
        // Makes a callback that notes its name. It holds the list itself and not the fixture, but
        // only a pointer to the name, so names have to be string literals.
        const auto record = [calls = calls](const char* name) {
            return [calls, name] { calls->push_back(name); };
        };
        DictationParts parts{
            .speech = speech->service(speech),
            .microphonePermission = [this] { return microphone; },
            .accessibilityTrusted = [this] { return accessibility; },
            .requestMicrophone = [this] { return microphoneAnswer; },
            .makeHotkeyWatch =
                [this](HotkeyChoice shortcut, std::function<void(HotkeyAction)>) -> std::unique_ptr<HotkeyWatch> {
                watches->shortcuts.push_back(shortcut);
                return std::make_unique<FakeHotkeyWatch>(watches);
            },
            .frontmostProcess = [] { return std::optional<int>(4242); },
            .environment = environment,
        };
        // The vocabulary answers with the locale in the word, such as "term-en-CA", so a test can
        // tell which locale was asked for.
        DictationContext context{
            .main = main,
            .defaults = defaults(),
            .parts = std::move(parts),
            .state = state,
            .controller = [this] { return controller; },
            .isBusy = [this] { return busy; },
            .vocabulary = [](const std::string& locale) { return std::vector<std::string>{"term-" + locale}; },
            .draftLanguage = [] { return std::optional<std::string>(); },
            .rebuildMenu = record("rebuildMenu"),
            .updateSettings = record("updateSettings"),
            .showWhereToFix = record("showWhereToFix"),
            .resumeDeferredDictationSetup = record("resumeDeferredDictationSetup"),
            .languagesLoaded = record("languagesLoaded"),
            .refuseIfReplaced = [] { return false; },
            .handleHotkey = [](HotkeyAction) {},
            .endFixing = record("endFixing"),
            .forgetTarget = record("forgetTarget"),
            .discardResult = record("discardResult"),
            .hideOverlay = record("hideOverlay"),
            .enableAccessibility = [calls = calls](int pid) { calls->push_back("enableAccessibility:" + std::to_string(pid)); },
        };
        // Has to come before the next line, which moves the context away.
        language = DictationLanguageControl::make(context);
        dictation = DictationSwitch::make(std::move(context), language);
        // The language side is made before the switch that it must be able to restart, so the way
        // back is set only now.
        language->restartDictation = [this] {
            calls->push_back("restart");
            dictation->disable(true);
            dictation->enable();
        };
    }

    // Runs the main executor's jobs until `condition` holds.
    bool runUntil(const std::function<bool()>& condition) {
        // Each round runs the queued jobs before it looks, so an answer that a worker posts to the
        // main executor is picked up in a later round.
        return testsupport::waitUntil([&] {
            main->runUntilIdle();
            return condition();
        });
    }
    // Loads the lists now and waits for the model check that the first load
    // starts; then forgets the calls and checks made so far.
    void loadLanguages() {
        auto task = launch(main, language->loadLanguages());
        // Both parts are needed: the load can be finished while the check it started still runs,
        // and that check's calls would then turn up after the clearing below.
        runUntil([&] { return task.isFinished() && !language->languageState().isRefreshing(); });
        calls->clear();
        std::lock_guard lock(speech->mutex);
        speech->checked.clear();
    }
    // Counts exact matches only, so "enableAccessibility" does not find
    // "enableAccessibility:4242".
    int count(const std::string& name) const {
        int found = 0;
        for (const std::string& call : *calls) found += call == name ? 1 : 0;
        return found;
    }
};

}  // namespace auren::apptests
