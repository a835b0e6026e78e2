/*
 * Carries one epoch's captured audio through the format converter to the pump and, for tracks that
 * have one, the live consumer, while telling the monitor what arrived, what was dropped and how
 * the epoch ended. `run` installs a handler for forwarded frames, waits for the stream to end,
 * then detaches the handler, flushes the converter and reports the end. One mutex serializes
 * handling, since the converter and the failure slot are shared between threads.
 */
#include "AurenMeeting/Live/Recording/EpochFrameConsumer.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "AurenAudio/Capture/CaptureInterruption.hpp"
#include "AurenAudio/Recording/RecordingFormatConverter.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"

namespace auren {

EpochFrameConsumer::EpochFrameConsumer(Request request) : request_(std::move(request)) {}

void EpochFrameConsumer::handleFrame(const CapturedAudio& audio) {
    auto& pump = *request_.pump;
    const auto track = request_.live.find(audio.track);
    if (audio.discontinuity) {
        // Gaps and the boundary go in ahead of the frame, so they mark the point before its audio.
        pump.noteGap(audio.track, *audio.discontinuity);
        if (track != request_.live.end()) track->second->pushBoundary();
    }
    if (audio.followsDrop) {
        pump.noteGap(audio.track, GapReason::overflow);
        request_.monitor->noteDropped();
    }
    // A frame the pump does not take is counted as dropped but still goes to the live track.
    if (!pump.push(audio)) request_.monitor->noteDropped();
    if (track != request_.live.end()) track->second->push(audio.frame, request_.epoch);
}

void EpochFrameConsumer::run(std::stop_token token) {
    const auto& frames = request_.frames;
    const auto& monitor = request_.monitor;
    const auto& clock = request_.clock;
    const int epoch = request_.epoch;
    RecordingFormatConverter converter;
    // Frames are handled on the capture threads that hand them over, one at
    // a time; this thread waits for their end, or for a frame that failed.
    Mutex handling;
    std::exception_ptr failure;  // guarded by `handling`
    // Joins two reasons to stop waiting: the caller's token and a frame that failed.
    std::stop_source ending;
    const auto handle = [&](const CapturedAudio& item) {
        MutexLock lock(handling);
        // After the first failure later frames are ignored, so the first exception is the one
        // kept.
        if (failure) return;
        try {
            const auto converted = converter.convert(item);
            // Arrival is reported even when the converter gives nothing back yet, using the
            // unconverted frame, so a delivering track does not look silent.
            monitor->received(epoch, item.track, converted ? converted->frame : item.frame, clock->now());
            if (converted) handleFrame(*converted);
        } catch (...) {
            failure = std::current_exception();
            ending.request_stop();
        }
    };
    frames->forward([&handle](CapturedAudio item) { handle(item); });
    std::optional<EpochMonitor::StreamError> streamError;
    {
        // If the token is already stopped, the callback runs at once; leaving the block
        // unregisters it.
        std::stop_callback cancelled(token, [&ending] { ending.request_stop(); });
        try {
            while (auto item = frames->next(ending.get_token())) handle(*item);
        } catch (const CaptureInterruption& interruption) {
            streamError = EpochMonitor::StreamError{
                interruption.kind() == CaptureInterruption::Kind::configurationChanged
                    ? EpochMonitor::StreamError::Interruption::configurationChanged
                    : EpochMonitor::StreamError::Interruption::userStoppedSharing,
                interruption.what()};
        } catch (...) {
            streamError = EpochMonitor::StreamError{EpochMonitor::StreamError::Interruption::none,
                                                    errorDescription(std::current_exception())};
        }
    }
    // No frame is handled once this returns.
    frames->forward(nullptr);
    // A handling failure replaces any stream error. It is read without the lock, which relies on
    // the handler having been detached above.
    if (failure) {
        streamError = EpochMonitor::StreamError{EpochMonitor::StreamError::Interruption::none,
                                                errorDescription(failure)};
    }
    // The flush hands on audio the converter still holds. A failure here is only logged, so the
    // end is reported regardless and keeps its original cause.
    try {
        for (const auto& rest : converter.flush()) handleFrame(rest);
    } catch (...) {
        Recorder::log().error("Cannot flush converted audio: %{public}s", {errorDescription(std::current_exception())});
    }
    monitor->ended(epoch, streamError, clock->now());
}

}  // namespace auren
