/*
 * Captures the displays of a meeting, one stream per display, and passes their frames to a shared
 * receiver. start creates the receiver and launches initial, which leads through begin to a
 * startStream task for each display. A stream leaves streams_ when its start fails, it stops by
 * itself, it reaches the storage limit or the whole capture stops. The coroutines run on the main
 * executor and hold the capture weakly across most waits, so after each wait they look again at
 * stopped_ and at whether their stream is still the current one.
 */
#include "AurenAudio/Screen/MeetingScreenCapture.hpp"

#include <exception>
#include <utility>

#include "AurenAudio/Screen/ScreenCapturePlan.hpp"
#include "AurenAudio/Screen/ScreenDisplayNumbering.hpp"
#include "AurenAudio/Screen/ScreenFrameEncoding.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"

namespace auren {

namespace {

const Log& screenLog() {
    static const Log log("screen");
    return log;
}

void logDisplay(LogLevel level, std::string_view format, const ScreenDisplay& display) {
    screenLog().write(level, format, {std::to_string(display.number)});
}

}  // namespace

std::shared_ptr<MeetingScreenCapture> MeetingScreenCapture::make(std::shared_ptr<Executor> main,
                                                                 std::function<bool()> permissionCheck,
                                                                 std::shared_ptr<ScreenCaptureSystem> system,
                                                                 const SystemEnv& env, Encoder encoder) {
    // An empty encoder selects JPEG, so the constructor is handed a callable one.
    if (!encoder) encoder = ScreenFrameEncoding::jpeg;
    return std::make_shared<MeetingScreenCapture>(Private{}, std::move(main), std::move(permissionCheck),
                                                  std::move(system), std::move(encoder), env);
}

MeetingScreenCapture::MeetingScreenCapture(Private, std::shared_ptr<Executor> main,
                                           std::function<bool()> permissionCheck,
                                           std::shared_ptr<ScreenCaptureSystem> system, Encoder encoder,
                                           const SystemEnv& env)
    : main_(std::move(main)),
      permissionCheck_(std::move(permissionCheck)),
      system_(std::move(system)),
      encoder_(std::move(encoder)),
      env_(env) {}

void MeetingScreenCapture::start(ScreenCaptureTarget target, const std::filesystem::path& session, double origin) {
    // A capture starts at most once, and not at all after stop.
    if (receiver_ || stopped_) return;
    // The callbacks and tasks get a weak pointer, as a strong one held by the receiver would form
    // a cycle with receiver_. They carry the executor themselves, so they can still launch when
    // the capture is gone.
    const Weak weak = weak_from_this();
    const auto main = main_;
    // The receiver's callbacks come from its queue: they only start tasks.
    receiver_ = ScreenFrameReceiver::make(
        session, origin, [weak, main] { launch(main, stopAfterFailure(weak)); },
        [weak, main](std::uint32_t displayID) { launch(main, cappedLater(weak, displayID)); },
        encoder_, env_);
    // Checked after the receiver exists, because the refusal is reported through it. No display is
    // listed in that case.
    if (!permissionCheck_()) {
        receiver_->failed();
        return;
    }
    initial_ = launch(main_, initial(weak, target, receiver_));
}

Task<void> MeetingScreenCapture::stopAfterFailure(Weak weak) {
    // Here the capture is held strongly, so it lives until the stop has finished.
    const auto self = weak.lock();
    if (!self) co_return;
    Task<void> stopping = self->stop();
    co_await std::move(stopping);
}

Task<void> MeetingScreenCapture::cappedLater(Weak weak, std::uint32_t displayID) {
    if (const auto self = weak.lock()) self->capped(displayID);
    co_return;
}

Task<void> MeetingScreenCapture::streamStoppedLater(Weak weak, std::uint32_t displayID, UUID token) {
    if (const auto self = weak.lock()) self->streamStopped(displayID, token);
    co_return;
}

Task<void> MeetingScreenCapture::initial(Weak weak, ScreenCaptureTarget target, ReceiverRef receiver) {
    // The displays the receiver already knows are fetched first, because begin passes them to the
    // numbering.
    Task<std::vector<ScreenDisplay>> listing = receiver->knownDisplays();
    std::vector<ScreenDisplay> known = co_await std::move(listing);
    if (weak.expired()) co_return;
    Task<void> beginning = begin(weak, target, std::move(known), receiver);
    co_await std::move(beginning);
}

Task<void> MeetingScreenCapture::begin(Weak weak, ScreenCaptureTarget target, std::vector<ScreenDisplay> known,
                                       ReceiverRef receiver) {
    // The system is copied out and the strong reference dropped in this block, so a slow display
    // listing does not keep the capture alive.
    std::shared_ptr<ScreenCaptureSystem> system;
    {
        const auto self = weak.lock();
        if (!self || self->stopped_) co_return;
        system = self->system_;
    }
    // Stays empty only when the listing threw. A listing that succeeds without displays is handled
    // after the loop, where streams_ is still empty.
    std::optional<std::vector<ScreenDisplayCandidate>> candidates;
    try {
        Task<std::vector<ScreenDisplayCandidate>> listing = system->displays();
        candidates = co_await std::move(listing);
    } catch (...) {
        // Not logged: the record's failure says it.
    }
    // No wait follows in this function, so the capture can be held strongly to its end.
    const auto self = weak.lock();
    if (!self) co_return;
    if (!candidates) {
        if (!self->stopped_) receiver->failed();
        co_return;
    }
    if (self->stopped_) co_return;

    const auto displays =
        ScreenDisplayNumbering::number(ScreenCapturePlan::displays(*candidates, target), known);
    for (const auto& display : displays) {
        // Tells this stream from a later one for the same display id, so that a late stop notice
        // cannot end the wrong stream.
        const UUID token = UUID::random();
        receiver->begin(display, token);
        const auto main = self->main_;
        const std::uint32_t displayID = display.id;
        auto output = std::make_shared<ScreenDisplayOutput>(
            display, token, receiver, [weak, main, displayID, token] { launch(main, streamStoppedLater(weak, displayID, token)); });
        std::shared_ptr<ScreenStreamControl> control;
        try {
            control = system->stream(display, output);
        } catch (...) {
            // Pairs with the begin above. The other displays are still tried, so one that cannot
            // be opened does not end the capture.
            receiver->end(display.id);
            logDisplay(LogLevel::error, "Display %{public}ld could not be captured", display);
            continue;
        }
        const auto stream = std::make_shared<ScreenDisplayStream>(display, token, control, output);
        // Entered before the start task is launched, because finishStart gives up on a stream it
        // does not find here.
        self->streams_[display.id] = stream;
        self->starts_.insert_or_assign(token.uuidString(), launch(self->main_, startStream(weak, stream, receiver)));
    }
    if (!self->stopped_ && self->streams_.empty()) receiver->failed();
}

Task<void> MeetingScreenCapture::startStream(Weak weak, StreamRef stream, ReceiverRef receiver) {
    // Wrapped so that each return of finishStart leads to the one erase below.
    Task<void> starting = finishStart(weak, stream, std::move(receiver));
    co_await std::move(starting);
    if (const auto self = weak.lock()) self->starts_.erase(stream->token.uuidString());
}

bool MeetingScreenCapture::isCurrent(const StreamRef& stream) const {
    const auto found = streams_.find(stream->display.id);
    // The pointer is compared as well as the display id, so a stream that was replaced under the
    // same id does not count. The phase excludes one that is already running or stopped.
    return !stopped_ && found != streams_.end() && found->second == stream &&
           stream->phase == ScreenDisplayStream::Phase::starting;
}

Task<void> MeetingScreenCapture::finishStart(Weak weak, StreamRef stream, ReceiverRef receiver) {
    {
        const auto self = weak.lock();
        if (!self || !self->isCurrent(stream)) co_return;
    }
    // A flag carries the result out of the try block, because a coroutine cannot co_await inside a
    // catch handler.
    bool started = false;
    try {
        Task<void> starting = stream->control->start();
        co_await std::move(starting);
        started = true;
    } catch (...) {
        screenLog().error("Display %{public}ld did not start: %{private}s",
                          {std::to_string(stream->display.number), errorDescription(std::current_exception())});
    }
    if (started) {
        {
            const auto self = weak.lock();
            if (self && self->isCurrent(stream)) {
                stream->phase = ScreenDisplayStream::Phase::running;
                logDisplay(LogLevel::info, "Capturing display %{public}ld of the meeting", stream->display);
                co_return;
            }
        }
        // The capture stopped (or is gone), or the stream was ended or
        // replaced while it started: it stops at once.
        Task<void> stopping = stream->control->stop();
        // A stop requested during the start may have run before the start was complete, so it is
        // repeated here. The control's stop can therefore be called twice.
        co_await std::move(stopping);
        co_return;
    }
    const auto self = weak.lock();
    if (!self || !self->isCurrent(stream)) co_return;
    logDisplay(LogLevel::error, "Display %{public}ld could not be captured", stream->display);
    // Removed before failIfNoStreamLeft, which judges by what streams_ still holds. With two
    // displays, the first failure leaves the other running and only the second fails the capture.
    self->streams_.erase(stream->display.id);
    receiver->end(stream->display.id);
    self->requestStop(stream);
    self->failIfNoStreamLeft(receiver);
}

void MeetingScreenCapture::failIfNoStreamLeft(const ReceiverRef& receiver) {
    if (!stopped_ && streams_.empty()) receiver->failed();
}

void MeetingScreenCapture::end(const StreamRef& stream, const ReceiverRef& receiver) {
    streams_.erase(stream->display.id);
    if (!receiver) {
        requestStop(stream);
        return;
    }
    receiver->end(stream->display.id);
    requestStop(stream);
    failIfNoStreamLeft(receiver);
}

LaunchedTask<void> MeetingScreenCapture::requestStop(const StreamRef& stream) {
    // Set at once and not when the stop completes, so a start still in progress no longer counts
    // as current.
    stream->phase = ScreenDisplayStream::Phase::stopped;
    const UUID key = UUID::random();
    auto task = launch(main_, stopStream(weak_from_this(), stream->control, key));
    // Keeps the task until stopStream erases it under the same key. end ignores the returned task,
    // while stop awaits it.
    stops_.insert_or_assign(key.uuidString(), task);
    return task;
}

// Owns the control, so the stream is stopped even if the capture is destroyed meanwhile.
Task<void> MeetingScreenCapture::stopStream(Weak weak, std::shared_ptr<ScreenStreamControl> control, UUID key) {
    Task<void> stopping = control->stop();
    co_await std::move(stopping);
    if (const auto self = weak.lock()) self->stops_.erase(key.uuidString());
}

void MeetingScreenCapture::streamStopped(std::uint32_t displayID, const UUID& token) {
    if (stopped_) return;
    const auto found = streams_.find(displayID);
    // An unknown display or a different token means the stream was already ended or replaced, and
    // the notice is ignored.
    if (found == streams_.end() || found->second->token != token) return;
    const auto stream = found->second;
    logDisplay(LogLevel::info, "Display %{public}ld stopped; its screen capture ended", stream->display);
    end(stream, receiver_);
}

// Carries no token, so it ends whichever stream the display has now.
void MeetingScreenCapture::capped(std::uint32_t displayID) {
    if (stopped_) return;
    const auto found = streams_.find(displayID);
    if (found == streams_.end()) return;
    const auto stream = found->second;
    end(stream, receiver_);
    logDisplay(LogLevel::info, "Display %{public}ld stopped for the shared screen storage limit", stream->display);
}

Task<void> MeetingScreenCapture::stop() {
    // The caller holds the capture while it awaits this.
    const auto self = shared_from_this();
    // Set before the first wait, so that coroutines resuming during the stop start nothing new.
    self->stopped_ = true;
    if (self->initial_) self->initial_->cancel();
    // Taking the streams out leaves none for a second call or a late notice to stop again.
    const auto taken = std::exchange(self->streams_, {});
    if (const auto receiver = self->receiver_) {
        Task<void> closing = receiver->close();
        co_await std::move(closing);
    }
    std::vector<LaunchedTask<void>> stopping;
    // All stops are launched before the first is awaited, so several displays need not wait for
    // one another.
    for (const auto& [id, stream] : taken) stopping.push_back(self->requestStop(stream));
    for (const auto& task : stopping) co_await task;
}

std::map<std::uint32_t, ScreenDisplayStream::Phase> MeetingScreenCapture::phases() const {
    std::map<std::uint32_t, ScreenDisplayStream::Phase> result;
    // Phase::stopped does not appear here, because streams leave streams_ before requestStop sets
    // it.
    for (const auto& [id, stream] : streams_) result[id] = stream->phase;
    return result;
}

}  // namespace auren
