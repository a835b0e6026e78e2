#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "AurenAudio/Capture/CapturedAudioStream.hpp"
#include "AurenAudio/Values/CapturedAudio.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Session/GapReason.hpp"

namespace auren {

// The merged frame stream of an independent meeting capture and the flags
// its relay loops share: every frame of the microphone and the system audio
// passes through `pass`, which marks on it the frames of its track lost
// just before and, on the first system frame after system audio went
// missing, the gap that precedes it. The system stream starts after the
// microphone's, so its first frame of a recording's start lies a little
// later on the timeline: that offset lost no audio and is no gap.
//
// Thread-safe: one lock guards the flags, and a frame is handed to the
// stream under it, so that the order of frames and the flags agree.
class IndependentCaptureRelay {
public:
    // A stream of at most `capacity` frames that refuses the newest when full.
    explicit IndependentCaptureRelay(int capacity);

    IndependentCaptureRelay(const IndependentCaptureRelay&) = delete;
    IndependentCaptureRelay& operator=(const IndependentCaptureRelay&) = delete;

    const std::shared_ptr<CapturedAudioStream>& frames() const noexcept { return frames_; }

    // The epoch records the system audio, and the system counts as missing
    // until its first frame when `initiallyMissing`. That first frame
    // carries a gap of `boundaryReason` when the epoch follows a gap (one of
    // audioUnavailable when none is named but the system was missing);
    // without a boundary reason, at a recording's start, it carries none
    // unless an attempt failed or the system was missing before it.
    void expectSystem(bool initiallyMissing, std::optional<GapReason> boundaryReason);

    // Passes one frame on. A frame the stream refuses is counted and marked
    // on the next frame of its track; after the end nothing passes.
    void pass(CapturedAudio frame);

    // The system audio is missing from now on; its next frame carries a gap.
    void markSystemMissing();

    // Ends the frames, normally or with `error`; only the first end counts.
    void finish(std::exception_ptr error = nullptr);

    // How often system audio came back after it went missing.
    std::int64_t recoveries() const;
    // Frames the stream refused because it was full.
    std::int64_t dropped() const;
    // {"system"} while the system audio is missing.
    std::set<std::string> unavailableTracks() const;
    // {"system"} when the system audio is missing, or was expected and never
    // passed a frame.
    std::set<std::string> unavailableTailTracks() const;

private:
    struct State {
        bool finished = false;
        bool systemMissing = false;
        bool systemHeard = false;
        bool systemBoundary = false;
        std::optional<GapReason> initialSystemReason;
        std::int64_t recoveries = 0;
        std::int64_t dropped = 0;
        std::set<std::string> pendingDrops;
    };

    // The gap a system frame taken in this state follows.
    static std::optional<GapReason> systemBoundaryGap(const State& state);

    const std::shared_ptr<CapturedAudioStream> frames_;
    mutable Mutex mutex_;
    State state_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
