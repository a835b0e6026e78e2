#pragma once

#include <span>
#include <vector>

#include "AurenWhisper/WhisperSegment.hpp"

namespace auren {

// Word times kept out of the pauses of the audio they were heard in. The
// engine's times of a word run on to the next word's (whisper.cpp's token
// times and the warping's alike), so a word said before a pause ends after
// it, or the word after it starts before it, and a turn never ends at the
// pause. The samples themselves tell where the pauses are. Pure.
namespace WhisperWordPauses {

// One pause: seconds from the start of the samples.
struct Pause {
    float start = 0;
    float end = 0;

    bool operator==(const Pause&) const = default;
};

// The level of a frame is measured over this many samples (10 ms at 16 kHz).
inline constexpr std::size_t frameSamples = 160;
inline constexpr float sampleRate = 16000.0F;
// A frame is quiet this far below the loud frames of its samples (the tenth
// loudest of every hundred frames louder than the floor).
inline constexpr double quietBelowLoudDB = 35.0;
// Frames quieter than this are silence, whatever else the samples hold.
inline constexpr double floorDB = -80.0;
// Quiet frames make a pause when they last this long: shorter stretches are
// the closures and gaps inside speech.
inline constexpr float shortestPauseSeconds = 0.25F;

// The pauses of `samples`, in order: stretches of quiet frames at least
// `shortestPauseSeconds` long (a last short frame counts as a frame).
std::vector<Pause> pauses(std::span<const float> samples);

// The segments with their words' times moved out of `pauses`, in order, and
// each segment running from its first word's start to its last word's end.
// A word that starts in a pause starts at its end; one that ends in a pause
// ends at its start; one with a pause inside keeps the longer side of it (a
// tie the side before); one wholly in a pause, where nothing was said, takes
// no time at the end of the pause nearer its own end (the start on a tie):
// the engine's end of a word is the surer of its times. Words whose times are not
// finite, or end before they start, stay as they are; so does a segment
// without words.
WhisperResults outsidePauses(WhisperResults results, const std::vector<Pause>& pauses);

}  // namespace WhisperWordPauses
}  // namespace auren
