/*
 * The frame side calls received and ended, which update the shared state and queue inputs under
 * one lock, then call the listener after that lock is released. The recorder side drains the queue
 * with takeEvents and announces its stops through requestStop. That announcement lets ended tell a
 * requested stop from a failure, so it has to come before the stream finishes.
 */
#include "AurenMeeting/Live/Recorder/EpochMonitor.hpp"

#include <algorithm>

namespace auren {

void EpochMonitor::begin(int epoch) {
    state_.withLock([&](State& state) {
        state.epoch = epoch;
        state.sawFrame = false;
        // Just older epochs are dropped; a stop request or end already noted for this epoch or a
        // later one survives.
        std::erase_if(state.stopRequested, [&](int e) { return e < epoch; });
        std::erase_if(state.ended, [&](int e) { return e < epoch; });
    });
}

void EpochMonitor::received(int epoch, const std::string& track, const PCMFrame& frame, double at) {
    const double duration = frame.duration();
    const double end = frame.startTime() + duration;
    const bool queued = state_.withLock([&](State& state) {
        bool first = false;
        // A late frame of an older epoch queues nothing, but still updates its track below.
        if (epoch == state.epoch && !state.sawFrame) {
            state.sawFrame = true;
            state.events.emplace_back(RecorderInput::CaptureRunning{epoch, at});
            first = true;
        }
        TrackInfo& info = state.tracks[track];  // a new track starts from zero
        info.lastFrameAt = at;
        // The maximum keeps the end from moving backwards when a frame with an earlier end arrives
        // later.
        info.lastFrameEnd = std::max(info.lastFrameEnd, end);
        info.seconds += duration;
        info.sampleRate = frame.sampleRate();
        info.channels = frame.channels();
        return first;
    });
    if (queued) notifyListener();
}

void EpochMonitor::setListener(std::function<void()> listener) {
    listener_.withLock([&](std::function<void()>& current) { current = std::move(listener); });
}

void EpochMonitor::notifyListener() {
    // The local copy is what runs, so a listener set meanwhile takes effect from the next
    // notification.
    const auto listener = listener_.value();
    if (listener) listener();
}

void EpochMonitor::ended(int epoch, const std::optional<StreamError>& error, double at) {
    state_.withLock([&](State& state) {
        state.ended.insert(epoch);
        // Noting the end and consuming the stop request happen under the same lock that
        // requestStop takes, so one of the two sees the other. A request outranks the error: a
        // stream that fails while being stopped counts as requested.
        const bool requested = state.stopRequested.erase(epoch) > 0;
        // Stands when the stream finished with neither a stop request nor an error.
        CaptureEnd end = CaptureEnd::failed("Audio capture ended unexpectedly.");
        if (requested) {
            end = CaptureEnd::requested();
        } else if (error) {
            switch (error->interruption) {
                case StreamError::Interruption::userStoppedSharing:
                    end = CaptureEnd::userStoppedSharing();
                    break;
                case StreamError::Interruption::configurationChanged:
                    end = CaptureEnd::configurationChanged();
                    break;
                case StreamError::Interruption::none:
                    end = CaptureEnd::failed(error->description);
                    break;
            }
        }
        state.events.emplace_back(RecorderInput::CaptureEnded{epoch, std::move(end), at});
    });
    notifyListener();
}

bool EpochMonitor::requestStop(int epoch) {
    return state_.withLock([&](State& state) {
        // No request is stored here, because the end was already classified and its input queued.
        if (state.ended.contains(epoch)) return true;
        state.stopRequested.insert(epoch);
        return false;
    });
}

std::map<std::string, double> EpochMonitor::lastFrameAt() const {
    return state_.withLock([](const State& state) {
        std::map<std::string, double> times;
        for (const auto& [track, info] : state.tracks) times[track] = info.lastFrameAt;
        return times;
    });
}

std::optional<double> EpochMonitor::lastFrameEnd() const {
    return state_.withLock([](const State& state) -> std::optional<double> {
        // An empty optional keeps "no frame yet" distinct from a frame ending at 0.
        std::optional<double> latest;
        for (const auto& [track, info] : state.tracks) {
            if (!latest || info.lastFrameEnd > *latest) latest = info.lastFrameEnd;
        }
        return latest;
    });
}

std::vector<RecorderInput> EpochMonitor::takeEvents() {
    // Taking and emptying in one locked step means an input queued at the same time lands either
    // in this batch or in the next, not in both.
    return state_.withLock([](State& state) { return std::exchange(state.events, {}); });
}

void EpochMonitor::noteDropped() {
    state_.withLock([](State& state) { state.dropped = true; });
}

bool EpochMonitor::takeDropped() {
    // Reading clears the flag, so several drops between two calls are reported once.
    return state_.withLock([](State& state) { return std::exchange(state.dropped, false); });
}

std::map<std::string, EpochMonitor::TrackInfo> EpochMonitor::trackInfo() const {
    return state_.withLock([](const State& state) { return state.tracks; });
}

}  // namespace auren
