/*
 * Merges microphone and system frames into one bounded stream and writes on them what was lost
 * before. Capture threads call `pass` while the capture's control code sets the system flags, so
 * both go through one mutex. A mark stays pending until the stream accepts a frame that carries
 * it. Once `finished` is set, by `finish` or by the stream's own refusal, no more frames are
 * offered.
 */
#include "AurenMeeting/Live/Capture/IndependentCaptureRelay.hpp"

#include <utility>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Session/TrackName.hpp"

namespace auren {

IndependentCaptureRelay::IndependentCaptureRelay(int capacity)
    : frames_(std::make_shared<CapturedAudioStream>(capacity)) {}

void IndependentCaptureRelay::expectSystem(bool initiallyMissing, std::optional<GapReason> boundaryReason) {
    MutexLock lock(mutex_);
    state_.systemBoundary = true;
    state_.systemMissing = initiallyMissing;
    state_.initialSystemReason = std::move(boundaryReason);
}

// The order of the tests decides the reason: once a system frame has been accepted, a later gap is
// captureRestarted, even if an initial reason was given.
std::optional<GapReason> IndependentCaptureRelay::systemBoundaryGap(const State& state) {
    if (!state.systemBoundary) return std::nullopt;
    if (state.systemHeard) return GapReason::captureRestarted;
    if (state.initialSystemReason) return state.initialSystemReason;
    // A start with nothing missing before it: the stream's start-up only.
    if (!state.systemMissing) return std::nullopt;
    return GapReason::audioUnavailable;
}

void IndependentCaptureRelay::pass(CapturedAudio frame) {
    MutexLock lock(mutex_);
    if (state_.finished) return;
    const bool isSystem = frame.track == TrackName::system;
    if (state_.pendingDrops.contains(frame.track)) frame.followsDrop = true;
    if (isSystem && state_.systemBoundary) frame.discontinuity = systemBoundaryGap(state_);
    // Copied first because `frame` is moved into the offer, while the cases below still need its
    // track.
    std::string track = frame.track;
    switch (frames_->offer(std::move(frame))) {
        case CapturedAudioStream::Offer::accepted:
            // Marks are cleared only here. If the first system frame after a gap is refused, the
            // boundary stays set and the next system frame carries both the gap and `followsDrop`.
            state_.pendingDrops.erase(track);
            if (isSystem) {
                if (state_.systemMissing) ++state_.recoveries;
                state_.systemMissing = false;
                state_.systemHeard = true;
                state_.systemBoundary = false;
            }
            break;
        case CapturedAudioStream::Offer::full:
            ++state_.dropped;
            state_.pendingDrops.insert(std::move(track));
            break;
        case CapturedAudioStream::Offer::terminated:
            state_.finished = true;
            break;
    }
}

void IndependentCaptureRelay::markSystemMissing() {
    MutexLock lock(mutex_);
    if (state_.finished) return;
    state_.systemMissing = true;
    state_.systemBoundary = true;
}

void IndependentCaptureRelay::finish(std::exception_ptr error) {
    {
        MutexLock lock(mutex_);
        if (state_.finished) return;
        state_.finished = true;
    }
    // Called outside the lock; `finished` is already set, so no concurrent `pass` can offer
    // another frame.
    frames_->finish(std::move(error));
}

std::int64_t IndependentCaptureRelay::recoveries() const {
    MutexLock lock(mutex_);
    return state_.recoveries;
}

std::int64_t IndependentCaptureRelay::dropped() const {
    MutexLock lock(mutex_);
    return state_.dropped;
}

std::set<std::string> IndependentCaptureRelay::unavailableTracks() const {
    MutexLock lock(mutex_);
    if (state_.systemMissing) return {TrackName::system};
    return {};
}

std::set<std::string> IndependentCaptureRelay::unavailableTailTracks() const {
    MutexLock lock(mutex_);
    if (state_.systemMissing || (state_.systemBoundary && !state_.systemHeard)) return {TrackName::system};
    return {};
}

}  // namespace auren
