#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "AurenCore/Recorder/StopReason.hpp"

namespace auren {

// How a stopped recording ended, as pure functions of what the stop path
// has found out: the reason it stopped for and the archive status it ends
// with.
struct StopStatusPolicy {
    // The machine's reason; without one `captureFailed` when the chunk
    // writer failed, else `requested`.
    static StopReason stopReason(const std::optional<StopReason>& machineReason, bool writerFailed);

    // Whether the stop ends as a start that never produced audio: the reason
    // is `startFailed`, and neither a cancellation nor a recording error came
    // first.
    static bool endsAsFailedStart(const StopReason& reason, bool cancelled, bool recordingFailed);

    // The status of a recording cancelled after its audio was saved and
    // before its transcript was: `audioOnly` for a record-only recording,
    // else `transcriptionIncomplete`.
    static std::string cancelStatus(bool recordOnly);

    // The status of a recording cancelled before processing began: the
    // cancel status when an audio chunk was saved, else `incomplete`.
    static std::string cancelledBeforeProcessing(bool recordOnly, bool hasChunks);

    // The final status once the transcript step is done: `audioOnly` for a
    // record-only recording; `transcriptionIncomplete` when a track's
    // transcript has an error; else `complete`.
    static std::string finalStatus(bool recordOnly, std::size_t transcriptErrors);
};

}  // namespace auren
