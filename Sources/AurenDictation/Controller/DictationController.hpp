#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Dictation/RecognizerLocales.hpp"
#include "AurenCore/Transcript/TranscriptReducer.hpp"
#include "AurenDictation/Controller/DictationDependencies.hpp"
#include "AurenDictation/Controller/DictationStatus.hpp"
#include "AurenDictation/Controller/DictationWatchdog.hpp"

namespace auren {

class DictationSeams;
class DictationUpdateStream;

// What a dictation controller is made with.
struct DictationControllerSetup {
    // Where the controller and all its tasks run (the app's main loop);
    // its worker pool runs the blocking capture and recognizer calls.
    std::shared_ptr<Executor> executor;
    std::string locale;
    double startupTimeout = DictationWatchdog::defaultStartupTimeout;
    // Called on the executor with every status, synchronously.
    std::function<void(const DictationStatus&)> onUpdate;
    DictationDependencies dependencies;
    // The watchdog's clock: the executor's pool timer when absent.
    std::shared_ptr<TaskTimer> timer{};
};

// One hold-to-talk dictation at a time, from key press to final text: checks
// the microphone permission, opens a recognizer session and the microphone,
// streams microphone frames into the session, folds its updates into the
// growing text and, after the release, publishes the final transcript. Every
// change reaches the caller as a DictationStatus. Used on its executor only;
// its tasks hold it weakly. Held by std::shared_ptr (see make).
class DictationController : public std::enable_shared_from_this<DictationController> {
public:
    static constexpr double finalizationTimeout = DictationWatchdog::defaultFinalizationTimeout;

    static std::shared_ptr<DictationController> make(DictationControllerSetup setup);

    // Ends what still runs: its tasks go on no further.
    ~DictationController();
    DictationController(const DictationController&) = delete;
    DictationController& operator=(const DictationController&) = delete;

    const DictationStatus& status() const noexcept { return status_; }

    // Read when a dictation begins (frameTap on every frame).
    std::vector<std::string> contextualStrings;
    std::string locale;
    RecognizerLocales recognizers = RecognizerLocales::unknown();
    std::function<std::vector<std::string>()> seamTerms = [] { return std::vector<std::string>{}; };
    std::function<void(const UUID&, const PCMFrame&)> frameTap;

    // Key press: false, publishing nothing, while a dictation runs or a
    // discarded one is still being released; true otherwise (also when it
    // fails at once for lack of microphone permission).
    bool begin();
    // Key release: finishes the dictation; nothing outside preparing and
    // listening.
    void end();
    // Throws the current dictation away (or clears a result or failure still
    // shown) and returns to idle.
    void cancel();
    void reset() { cancel(); }

private:
    explicit DictationController(DictationControllerSetup setup, std::shared_ptr<TaskTimer> timer);

    bool isCurrent(const UUID& id) const { return generation_ == id; }
    void publish(DictationStatus status);
    void accept(const TranscriptUpdate& update, const UUID& id);
    LaunchedTask<void> stopCapture(std::shared_ptr<DictationCapture> capture);
    void startupTimedOut(const UUID& id);
    void startFinalizationWatchdog(const UUID& id);
    void finalizationTimedOut(const UUID& id);
    void fail(const UUID& id, std::exception_ptr error);
    void discardCurrent(DictationStatus status);
    void finishReleasedBeforeReady(const UUID& id);
    void finishStream();

    static Task<void> prepare(std::weak_ptr<DictationController> weak, UUID id, DictationSpeechRequest request);
    static Task<void> preview(std::weak_ptr<DictationController> weak, std::shared_ptr<DictationUpdateStream> stream,
                              UUID id);
    static Task<void> feed(std::weak_ptr<DictationController> weak, UUID id, std::shared_ptr<DictationCapture> capture,
                           std::shared_ptr<DictationSpeech> speech);
    static Task<void> finalize(std::weak_ptr<DictationController> weak, UUID id);
    static Task<void> stopping(std::shared_ptr<DictationCapture> capture);
    static Task<void> cleanup(std::weak_ptr<DictationController> weak, std::optional<LaunchedTask<void>> prepareTask,
                              std::shared_ptr<DictationCapture> capture, std::shared_ptr<DictationSpeech> speech);
    // Stops `capture` (once a dictation) and cancels `speech`, ignoring a
    // failing stop: what a superseded or released start-up opened.
    static Task<void> closeOpened(std::weak_ptr<DictationController> weak, std::shared_ptr<DictationCapture> capture,
                                  std::shared_ptr<DictationSpeech> speech);

    const std::shared_ptr<Executor> executor_;
    const std::function<void(const DictationStatus&)> onUpdate_;
    const DictationDependencies dependencies_;
    DictationWatchdog watchdog_;

    DictationStatus status_{};
    std::optional<UUID> generation_;
    bool releaseRequested_ = false;
    TranscriptReducer reducer_;
    std::shared_ptr<const DictationSeams> seams_;
    std::shared_ptr<DictationCapture> capture_;
    std::shared_ptr<DictationSpeech> speech_;
    std::shared_ptr<DictationUpdateStream> updates_;
    std::optional<LaunchedTask<void>> prepareTask_;
    std::optional<LaunchedTask<void>> previewTask_;
    std::optional<LaunchedTask<void>> feedTask_;
    std::optional<LaunchedTask<void>> stopTask_;
    std::optional<LaunchedTask<void>> finalizationTask_;
    std::optional<LaunchedTask<void>> cleanupTask_;
    std::shared_ptr<PowerAssertionHandle> displayHold_;
};

}  // namespace auren
