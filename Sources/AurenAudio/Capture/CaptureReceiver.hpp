#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "AurenAudio/Capture/CaptureOverflow.hpp"
#include "AurenAudio/Capture/CapturedAudioStream.hpp"
#include "AurenCore/Concurrency/LockedValue.hpp"
#include "AurenCore/Session/PCMFrame.hpp"

namespace auren {

// The one sink of a capture's audio callbacks: it queues frames on the
// capture's stream under the overflow policy, counts what it drops, and ends
// the stream once. Its three locks (origin, ended, drops) are never held
// together, and none is held while a frame is offered.
class CaptureReceiver {
public:
    CaptureReceiver(double origin, std::shared_ptr<CapturedAudioStream> continuation, CaptureOverflow overflow);

    CaptureReceiver(const CaptureReceiver&) = delete;
    CaptureReceiver& operator=(const CaptureReceiver&) = delete;

    // The host-clock time of second 0 of the timeline, readable from audio threads.
    double origin() const { return originValue_.value(); }
    void setOrigin(double origin) {
        originValue_.withLock([origin](double& value) { value = origin; });
    }

    // Queues a frame of a track (any thread). After the end every frame is
    // discarded. A full queue loses this frame: counted under dropAndCount
    // (the track's next queued frame then follows a drop), the end of the
    // stream with the overflow error under fail.
    void emit(const std::string& track, PCMFrame frame);

    // Ends the stream with an error; only the first ending counts.
    void end(std::exception_ptr error);
    template <class Error>
        requires std::derived_from<Error, std::exception>
    void end(const Error& error) {
        end(std::make_exception_ptr(error));
    }
    // Ends the stream normally (a stop), unless it already ended.
    void finish();
    bool isEnded() const { return ended_.value(); }

    // Frames dropped so far: of one track, or of all tracks.
    std::int64_t droppedBuffers(std::optional<std::string_view> track = std::nullopt) const;

    static constexpr std::string_view overflowMessage =
        "The audio recording queue overflowed. Capture stopped to avoid an unreported gap.";

private:
    struct Drops {
        std::map<std::string, std::int64_t, std::less<>> counts;
        std::set<std::string, std::less<>> pending;
    };

    LockedValue<double> originValue_;
    const std::shared_ptr<CapturedAudioStream> continuation_;
    LockedValue<bool> ended_{false};
    const CaptureOverflow overflow_;
    mutable LockedValue<Drops> drops_{Drops{}};
};

}  // namespace auren
