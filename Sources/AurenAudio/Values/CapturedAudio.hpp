#pragma once

#include <optional>
#include <string>

#include "AurenCore/Session/GapReason.hpp"
#include "AurenCore/Session/PCMFrame.hpp"

namespace auren {

// One captured block of audio of one track on its way from the capture to
// the chunk files: made by the capture, changed by the format converter,
// queued by the chunk writer pump and written by the chunk writer.
struct CapturedAudio {
    std::string track;  // "mic" for the microphone, "system" for system or application audio
    PCMFrame frame;
    bool followsDrop = false;  // the first frame queued after frames of this track were dropped
    std::optional<GapReason> discontinuity{};  // why audio before this frame is missing, when known

    // Equal tracks, flags and frames (same format, start and sample values).
    friend bool operator==(const CapturedAudio& a, const CapturedAudio& b) noexcept;
};

}  // namespace auren
