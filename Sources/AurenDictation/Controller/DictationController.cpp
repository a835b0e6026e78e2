/*
 * Runs a dictation as coroutines on one executor, with the blocking microphone and recognizer
 * calls offloaded. begin() launches prepare(), which opens the session, then the microphone, and
 * launches feed(); preview() carries the session's updates to accept(), and end() either cuts the
 * start-up short or launches finalize(). generation_ holds the id of the current dictation, and
 * the tasks check it again after waiting, since a cancel, timeout or error may have ended theirs
 * meanwhile. Those endings go through discardCurrent(), whose cleanup() has to finish before
 * begin() accepts a new dictation.
 */
#include "AurenDictation/Controller/DictationController.hpp"

#include <exception>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/DictationText/DictationSeams.hpp"
#include "AurenDictation/Controller/DictationUpdateStream.hpp"

namespace auren {

namespace {

constexpr const char* dictationDisplayReason = "Murmel dictation";
constexpr const char* releasedNote = "Finishing startup after key release.";
constexpr const char* releasedBeforeReady = "Released before the microphone was ready. Press and hold to try again.";
constexpr const char* startupTimeoutMessage = "Dictation startup timed out. Try again.";
constexpr const char* finalizationTimeoutMessage = "Dictation finalization timed out. Try again.";

// A string not listed here gets the last message. That includes the empty one begin() uses when no
// permission callback is set, so a missing callback refuses the dictation.
std::string permissionMessage(const std::string& permission) {
    if (permission == "denied" || permission == "restricted")
        return "Microphone access is blocked. Check that a microphone is connected and not muted in the sound "
               "settings.";
    if (permission == "notDetermined")
        return "Microphone access has not been granted. Use Murmel microphone setup before dictating.";
    return "Microphone access is unavailable. Check Murmel microphone settings and try again.";
}

// Finalizing is left out, so the display hold ends with the key release and not with the result.
bool holdsDisplay(DictationPhase phase) {
    return phase == DictationPhase::preparing || phase == DictationPhase::listening;
}

std::shared_ptr<TaskTimer> watchdogTimerFor(const DictationControllerSetup& setup) {
    if (setup.timer) return setup.timer;
    if (setup.executor && setup.executor->workers()) return setup.executor->workers()->timer();
    return TaskTimer::live();
}

}  // namespace

std::shared_ptr<DictationController> DictationController::make(DictationControllerSetup setup) {
    // Has to run before `setup` is moved from, as it reads the timer and executor in it.
    auto timer = watchdogTimerFor(setup);
    return std::shared_ptr<DictationController>(new DictationController(std::move(setup), std::move(timer)));
}

// watchdog_ is given the member executor_, since setup.executor has been moved from by then. This
// relies on executor_ being declared before watchdog_ in the class.
DictationController::DictationController(DictationControllerSetup setup, std::shared_ptr<TaskTimer> timer)
    : locale(std::move(setup.locale)),
      executor_(std::move(setup.executor)),
      onUpdate_(std::move(setup.onUpdate)),
      dependencies_(std::move(setup.dependencies)),
      watchdog_(executor_, setup.startupTimeout, finalizationTimeout, DictationWatchdog::sleepOn(std::move(timer))) {}

// Can run while tasks are still suspended, because they hold the controller weakly. Nothing is
// published here, so the display hold must be released by hand.
DictationController::~DictationController() {
    watchdog_.disarm();
    if (prepareTask_) prepareTask_->cancel();
    if (feedTask_) feedTask_->cancel();
    if (finalizationTask_) finalizationTask_->cancel();
    finishStream();
    if (displayHold_) displayHold_->release();
}

// Takes the display hold on entering the phases that need it, keeps the same one from preparing to
// listening, and lets it go on leaving them. onUpdate_ runs inside this call and may call back
// into the controller, so code that goes on after publish() checks isCurrent() first.
void DictationController::publish(DictationStatus status) {
    const DictationPhase old = status_.phase;
    status_ = std::move(status);
    if (holdsDisplay(status_.phase)) {
        if (!holdsDisplay(old))
            displayHold_ = dependencies_.keepDisplayAwake ? dependencies_.keepDisplayAwake(dictationDisplayReason)
                                                          : nullptr;
    } else if (displayHold_) {
        // The member is emptied before the release, so the same hold cannot be released twice.
        std::exchange(displayHold_, nullptr)->release();
    }
    // A copy, because a callback that begins or cancels replaces status_ while its argument is
    // still in use.
    const DictationStatus published = status_;
    if (onUpdate_) onUpdate_(published);
}

bool DictationController::begin() {
    // cleanupTask_ stays set until the resources of a discarded dictation are released, which
    // keeps two dictations from using the microphone at once.
    if (generation_ || cleanupTask_) return false;
    const UUID id = UUID::random();
    generation_ = id;
    releaseRequested_ = false;
    reducer_ = TranscriptReducer();
    // Built once for each dictation, so the preview and the final text are joined with the same
    // terms even if seamTerms would answer differently later.
    seams_ = std::make_shared<const DictationSeams>(locale, seamTerms ? seamTerms() : std::vector<std::string>{});
    capture_.reset();
    speech_.reset();
    updates_.reset();
    prepareTask_.reset();
    previewTask_.reset();
    feedTask_.reset();
    // stopCapture() launches a stop only while this is empty; a leftover task would keep the new
    // microphone from being stopped.
    stopTask_.reset();
    finalizationTask_.reset();

    publish({DictationPhase::preparing, id});
    // The listener may have cancelled during publish(). The key press still counts as accepted,
    // hence true.
    if (!isCurrent(id)) return true;

    const std::string permission = dependencies_.permission ? dependencies_.permission() : std::string();
    if (permission != "authorized") {
        // Cleared before publishing, so the listener may begin again at once. No task runs yet, so
        // no cleanup is needed.
        generation_.reset();
        publish({DictationPhase::failed, id, {}, {}, permissionMessage(permission)});
        return true;
    }
    const std::weak_ptr<DictationController> weak = weak_from_this();
    // The captured id makes a late timer harmless to a following dictation, and the weak pointer
    // keeps the timer from prolonging the controller's life.
    watchdog_.start(watchdog_.startupTimeout(), [weak, id] {
        if (const auto self = weak.lock()) self->startupTimedOut(id);
    });
    DictationSpeechRequest request;
    request.locale = locale;
    request.backend = recognizers.backend(locale);
    request.contextualStrings = contextualStrings;
    prepareTask_ = launch(executor_, prepare(weak, id, std::move(request)));
    return true;
}

void DictationController::finishStream() {
    if (updates_) updates_->finish();
}

// Works on its own shared pointers, so both objects live through the waits even after the
// controller has dropped them. The microphone is stopped before the session is cancelled, and
// either may be null.
Task<void> DictationController::closeOpened(std::weak_ptr<DictationController> weak,
                                            std::shared_ptr<DictationCapture> capture,
                                            std::shared_ptr<DictationSpeech> speech) {
    if (capture) {
        std::optional<LaunchedTask<void>> stop;
        // The strong reference ends with this statement; held over the wait below, it would keep
        // the controller alive.
        if (const auto self = weak.lock()) stop = self->stopCapture(capture);
        if (stop) {
            try {
                co_await *stop;
            } catch (...) {
                // A failing stop is of no interest once the dictation is over.
            }
        }
    }
    if (speech) {
        try {
            Task<void> cancelling = offload([speech](std::stop_token) { speech->cancel(); });
            co_await std::move(cancelling);
        } catch (...) {
            // Only a pool that shuts down refuses; nothing is left to cancel then.
        }
    }
}

// Takes its arguments by value, since a coroutine may go on after the caller's variables are gone.
// It locks `weak` briefly and lets go before each long wait, then looks again at what changed. The
// outcome is listening, a failure, a release before ready, or a quiet end when the dictation was
// discarded.
Task<void> DictationController::prepare(std::weak_ptr<DictationController> weak, UUID id,
                                        DictationSpeechRequest request) {
    std::shared_ptr<DictationUpdateStream> stream;
    std::function<std::shared_ptr<DictationSpeech>(const DictationSpeechRequest&)> makeSpeech;
    std::function<std::shared_ptr<DictationCapture>()> makeCapture;
    {
        const auto self = weak.lock();
        if (!self || !self->isCurrent(id)) co_return;
        // Nothing has been opened at this point, so the dictation can end without closeOpened().
        if (self->releaseRequested_) {
            self->finishReleasedBeforeReady(id);
            co_return;
        }
        stream = std::make_shared<DictationUpdateStream>();
        self->updates_ = stream;
        self->previewTask_ = launch(self->executor_, preview(weak, stream, id));
        // The factories are copied out so they can be called after the strong reference is gone.
        makeSpeech = self->dependencies_.makeSpeech;
        makeCapture = self->dependencies_.makeCapture;
    }
    // The callback shares ownership of the stream, so a session may still write after the
    // controller is gone.
    request.onUpdate = [stream](const TranscriptUpdate& update) { stream->write(update); };

    std::exception_ptr error;
    std::shared_ptr<DictationSpeech> speech;
    std::shared_ptr<DictationCapture> capture;
    try {
        Task<std::shared_ptr<DictationSpeech>> opening =
            offload([makeSpeech, request](std::stop_token) { return makeSpeech(request); });
        speech = co_await std::move(opening);
    } catch (...) {
        // Kept for later, because co_await is not allowed inside a catch handler; the same pattern
        // recurs below.
        error = std::current_exception();
    }
    if (!error) {
        bool released = false;
        {
            const auto self = weak.lock();
            // The dictation was discarded while the session was opening. speech_ was still empty
            // then, so cleanup() knows nothing of this session and it has to be closed here.
            if (!self || !self->isCurrent(id)) {
                stream->finish();
                Task<void> closing = closeOpened(weak, nullptr, speech);
                co_await std::move(closing);
                co_return;
            }
            self->speech_ = speech;
            released = self->releaseRequested_;
        }
        if (released) {
            stream->finish();
            Task<void> closing = closeOpened(weak, nullptr, speech);
            co_await std::move(closing);
            if (const auto self = weak.lock()) self->finishReleasedBeforeReady(id);
            co_return;
        }
        try {
            capture = makeCapture();
            // Stored before start() runs, so a discard during the start also hands the microphone
            // to cleanup().
            if (const auto self = weak.lock()) self->capture_ = capture;
            Task<void> starting = offload([capture](std::stop_token) { capture->start(); });
            co_await std::move(starting);
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (error) {
        stream->finish();
        std::shared_ptr<DictationCapture> opened;
        std::shared_ptr<DictationSpeech> session;
        {
            const auto self = weak.lock();
            // Nothing to close for a discarded dictation: what was opened had been stored in the
            // members, and discardCurrent() passed it to cleanup().
            if (!self || !self->isCurrent(id)) co_return;
            // After a release an error may be no more than the effect of end() cancelling this
            // task, so it is reported as a release before ready and not as a failure.
            if (!self->releaseRequested_) {
                self->fail(id, error);
                co_return;
            }
            opened = self->capture_;
            session = self->speech_;
        }
        Task<void> closing = closeOpened(weak, opened, session);
        co_await std::move(closing);
        if (const auto self = weak.lock()) self->finishReleasedBeforeReady(id);
        co_return;
    }

    bool current = false;
    bool released = false;
    if (const auto self = weak.lock()) {
        current = self->isCurrent(id);
        released = self->releaseRequested_;
    }
    // start() succeeded, but too late. If the startup timeout struck meanwhile, `current` is false
    // and the microphone is closed without a further status. cleanup() closes it again afterwards,
    // but both share stopTask_, so it is stopped once.
    if (!current || released) {
        stream->finish();
        Task<void> closing = closeOpened(weak, capture, speech);
        co_await std::move(closing);
        if (current)
            if (const auto self = weak.lock()) self->finishReleasedBeforeReady(id);
        co_return;
    }

    // There is no wait between the check above and this point, so the dictation is still current.
    const auto self = weak.lock();
    if (!self) co_return;
    self->watchdog_.disarm();
    // The stream dropped what the session sent while it was being opened:
    // decided at the write, not when the preview gets to read, so an update
    // from before this point never shows once the dictation listens.
    stream->open();
    self->publish({DictationPhase::listening, id});
    // The listener may have cancelled on hearing of the listening phase; feeding would then start
    // for a discarded dictation.
    if (self->isCurrent(id)) self->feedTask_ = launch(self->executor_, feed(weak, id, capture, speech));
}

// Ends when the stream yields none, so whoever waits for this task must see to it that the stream
// is finished. Updates of a dictation that is over are still read, but accept() ignores them.
Task<void> DictationController::preview(std::weak_ptr<DictationController> weak,
                                        std::shared_ptr<DictationUpdateStream> stream, UUID id) {
    while (true) {
        Task<std::optional<TranscriptUpdate>> reading = DictationUpdateStream::next(stream);
        const std::optional<TranscriptUpdate> update = co_await std::move(reading);
        if (!update) co_return;
        if (const auto self = weak.lock()) self->accept(*update, id);
    }
}

// Reads the next frame only after the last one was appended, so frames reach the recognizer in
// order. Errors of the microphone and the session go to fail() instead of leaving the task, since
// finalize() awaits it outside any try block.
Task<void> DictationController::feed(std::weak_ptr<DictationController> weak, UUID id,
                                     std::shared_ptr<DictationCapture> capture,
                                     std::shared_ptr<DictationSpeech> speech) {
    while (true) {
        std::optional<CapturedAudio> item;
        std::exception_ptr error;
        try {
            Task<std::optional<CapturedAudio>> reading =
                offload([capture](std::stop_token token) { return capture->nextFrame(token); });
            item = co_await std::move(reading);
        } catch (...) {
            error = std::current_exception();
        }
        {
            const auto self = weak.lock();
            if (!self) co_return;
            if (error) {
                self->fail(id, error);
                co_return;
            }
            // The normal end: stopping the microphone ends the frames.
            if (!item) co_return;
            const std::stop_token token = co_await currentToken();
            if (token.stop_requested()) {
                // When discardCurrent() did the cancelling, the id is no longer current and fail()
                // does nothing.
                self->fail(id, std::make_exception_ptr(CancellationError()));
                co_return;
            }
            if (!self->isCurrent(id)) co_return;
        }
        if (item->track != "mic") continue;
        try {
            Task<void> appending = offload([speech, frame = item->frame](std::stop_token) { speech->append(frame); });
            co_await std::move(appending);
        } catch (...) {
            error = std::current_exception();
        }
        const auto self = weak.lock();
        if (!self) co_return;
        if (error) {
            self->fail(id, error);
            co_return;
        }
        if (!self->isCurrent(id)) co_return;
        // The tap sees just the frames the recognizer has taken, and none once the dictation is
        // over.
        if (self->frameTap) self->frameTap(id, item->frame);
    }
}

void DictationController::accept(const TranscriptUpdate& update, const UUID& id) {
    if (!isCurrent(id)) return;
    // Finalizing counts too, because the session may still send updates while its finish() runs.
    if (status_.phase != DictationPhase::listening && status_.phase != DictationPhase::finalizing) return;
    try {
        reducer_.apply(update);
    } catch (const std::exception&) {
        return;  // a rejected update is dropped; the dictation goes on
    }
    DictationStatus next{status_.phase, id};
    next.text = DictationStatus::transcript(reducer_.finalized(), reducer_.provisional(), seams_.get());
    // Leaves out the provisional part, so it holds only text the recognizer has finalized, while
    // `text` above may still change.
    next.committedText = DictationStatus::transcript(reducer_.finalized(), {}, seams_.get());
    next.message = status_.message;
    publish(std::move(next));
}

// Any phase but preparing and listening falls through, so a second release while finalizing has no
// effect.
void DictationController::end() {
    if (!generation_) return;
    const UUID id = *generation_;
    if (status_.phase == DictationPhase::preparing) {
        // Set before the task is cancelled, so prepare() can tell a release from a failure.
        // prepare() closes what it opened; here the release is only noted.
        releaseRequested_ = true;
        watchdog_.disarm();
        publish({DictationPhase::finalizing, id, {}, {}, std::string(releasedNote)});
        if (isCurrent(id)) {
            // From here the finalization timeout covers the rest of the start-up, in case opening
            // the session or microphone hangs.
            startFinalizationWatchdog(id);
            if (prepareTask_) prepareTask_->cancel();
        }
    } else if (status_.phase == DictationPhase::listening) {
        watchdog_.disarm();
        publish({DictationPhase::finalizing, id, status_.text, status_.committedText});
        if (isCurrent(id)) {
            startFinalizationWatchdog(id);
            finalizationTask_ = launch(executor_, finalize(weak_from_this(), id));
        }
    }
}

// The order matters: stop the microphone, let feed() hand over the remaining frames, finish the
// session, let preview() run out, then publish. A step that hangs is ended by the finalization
// watchdog.
Task<void> DictationController::finalize(std::weak_ptr<DictationController> weak, UUID id) {
    std::shared_ptr<DictationSpeech> speech;
    std::optional<LaunchedTask<void>> stop;
    std::optional<LaunchedTask<void>> feeding;
    {
        const auto self = weak.lock();
        if (!self || !self->isCurrent(id)) co_return;
        // Without both resources the finalization watchdog ends the dictation.
        if (!self->capture_ || !self->speech_) co_return;
        speech = self->speech_;
        stop = self->stopCapture(self->capture_);
        feeding = self->feedTask_;
    }
    std::exception_ptr error;
    try {
        co_await *stop;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (const auto self = weak.lock()) self->fail(id, error);
        co_return;
    }
    // Finishing the session earlier would lose frames captured before the release but not yet
    // appended. feed() may have failed the dictation meanwhile, hence the check that follows.
    if (feeding) co_await *feeding;
    if (const auto self = weak.lock(); !self || !self->isCurrent(id)) co_return;

    std::vector<TranscriptSegment> segments;
    try {
        Task<std::vector<TranscriptSegment>> finishing = offload([speech](std::stop_token) { return speech->finish(); });
        segments = co_await std::move(finishing);
    } catch (...) {
        error = std::current_exception();
    }
    std::optional<LaunchedTask<void>> previewing;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        if (error) {
            self->fail(id, error);
            co_return;
        }
        // preview() reads until the stream ends, so without this the wait below would not return.
        self->finishStream();
        previewing = self->previewTask_;
    }
    if (previewing) co_await *previewing;

    const auto self = weak.lock();
    if (!self || !self->isCurrent(id)) co_return;
    // The final text comes from the segments finish() returned, not from the preview's reducer, so
    // it may differ from the text last shown.
    std::string text = DictationStatus::transcript(segments, {}, self->seams_.get());
    // All state is cleared before the result is published, so the listener can begin the next
    // dictation from its callback. The microphone is stopped and the session finished by now, so
    // no cleanup task is needed.
    self->generation_.reset();
    self->releaseRequested_ = false;
    self->reducer_ = TranscriptReducer();
    self->watchdog_.disarm();
    self->capture_.reset();
    self->speech_.reset();
    self->publish({DictationPhase::result, id, std::move(text)});
}

Task<void> DictationController::stopping(std::shared_ptr<DictationCapture> capture) {
    Task<void> work = offload([capture](std::stop_token) { capture->stop(); });
    co_await std::move(work);
}

// Launches the stop on the first call and gives later callers the same task, so finalize() and
// closeOpened() can both await one stop. Their `capture` is then ignored; begin() clears the task
// for the next dictation.
LaunchedTask<void> DictationController::stopCapture(std::shared_ptr<DictationCapture> capture) {
    if (!stopTask_) stopTask_ = launch(executor_, stopping(std::move(capture)));
    return *stopTask_;
}

void DictationController::startupTimedOut(const UUID& id) {
    // The phase is checked as well as the id, so a timer that fires just after the start-up ended
    // changes nothing.
    if (isCurrent(id) && status_.phase == DictationPhase::preparing)
        discardCurrent({DictationPhase::failed, id, {}, {}, std::string(startupTimeoutMessage)});
}

void DictationController::startFinalizationWatchdog(const UUID& id) {
    const std::weak_ptr<DictationController> weak = weak_from_this();
    watchdog_.start(watchdog_.finalizationTimeout(), [weak, id] {
        if (const auto self = weak.lock()) self->finalizationTimedOut(id);
    });
}

void DictationController::finalizationTimedOut(const UUID& id) {
    if (isCurrent(id) && status_.phase == DictationPhase::finalizing)
        discardCurrent({DictationPhase::failed, id, {}, {}, std::string(finalizationTimeoutMessage)});
}

// The first error wins: discardCurrent() clears the id, so a later one from another task of the
// same dictation is ignored.
void DictationController::fail(const UUID& id, std::exception_ptr error) {
    if (isCurrent(id)) discardCurrent({DictationPhase::failed, id, {}, {}, errorDescription(error)});
}

// Called by prepare() once whatever it opened is closed, so it starts no cleanup task. If the
// finalization timeout came first, the id is no longer current and the timeout message stands.
void DictationController::finishReleasedBeforeReady(const UUID& id) {
    if (!isCurrent(id)) return;
    generation_.reset();
    watchdog_.disarm();
    capture_.reset();
    speech_.reset();
    publish({DictationPhase::failed, id, {}, {}, std::string(releasedBeforeReady)});
}

Task<void> DictationController::cleanup(std::weak_ptr<DictationController> weak,
                                        std::optional<LaunchedTask<void>> prepareTask,
                                        std::shared_ptr<DictationCapture> capture,
                                        std::shared_ptr<DictationSpeech> speech) {
    // Cancelling does not end prepare() at once; it may still be inside start(). Stopping the
    // microphone before that returns could leave it running.
    if (prepareTask) {
        try {
            co_await *prepareTask;
        } catch (...) {
            // Its end is all that counts here.
        }
    }
    Task<void> closing = closeOpened(weak, std::move(capture), std::move(speech));
    co_await std::move(closing);
    if (const auto self = weak.lock()) {
        self->capture_.reset();
        self->speech_.reset();
        // Only now does begin() accept a key press again.
        self->cleanupTask_.reset();
    }
}

// Clears the id before cancelling, so tasks that wake up find themselves out of date and publish
// nothing. The cancel calls only ask; the waiting is left to cleanup().
void DictationController::discardCurrent(DictationStatus status) {
    generation_.reset();
    releaseRequested_ = false;
    reducer_ = TranscriptReducer();
    watchdog_.disarm();
    if (prepareTask_) prepareTask_->cancel();
    if (feedTask_) feedTask_->cancel();
    if (finalizationTask_) finalizationTask_->cancel();
    finishStream();
    // Set before publishing, so a begin() from the listener is refused until the old resources are
    // released.
    cleanupTask_ = launch(executor_, cleanup(weak_from_this(), prepareTask_, capture_, speech_));
    publish(std::move(status));
}

void DictationController::cancel() {
    if (generation_) {
        discardCurrent({});
        return;
    }
    // No dictation runs here; at most a result or failure is still shown. When already idle,
    // nothing is published.
    reducer_ = TranscriptReducer();
    if (status_.phase != DictationPhase::idle) publish({});
}

}  // namespace auren
