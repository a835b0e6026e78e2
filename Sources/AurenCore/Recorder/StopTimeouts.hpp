#pragma once

#include <chrono>

namespace auren {

// The limits of the recorder's stop path.
struct StopTimeouts {
    // Limit for stopping capture.
    std::chrono::milliseconds captureStop{5000};
    // Fixed part of the limit for finishing the speech tracks.
    std::chrono::milliseconds speechFinishBase{30000};
    // Seconds of extra allowance per second of captured audio.
    double speechFinishPerAudioSecond = 0.05;

    // 5 s to stop capture; 30 s plus 0.05 s per second of audio to finish speech.
    static const StopTimeouts standard;

    // The limit for finishing the speech tracks after `audioSeconds` of audio:
    // the base plus the allowance, capped at one day and truncated to whole
    // milliseconds. A negative or non-finite length adds nothing.
    std::chrono::milliseconds speechFinish(double audioSeconds) const;

    bool operator==(const StopTimeouts&) const = default;
};

inline const StopTimeouts StopTimeouts::standard{};

}  // namespace auren
