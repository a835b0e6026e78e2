#pragma once

#include <string>

// The decisions of speaker labelling, shared by the stages that read a
// meeting's tracks. Keeps no state.
namespace auren::SpeakerAnalysis {

// The words that name a track's audio in messages: "system audio" for
// "system", "microphone audio" for "mic", else the name followed by " audio".
std::string trackAudioLabel(const std::string& track);

}  // namespace auren::SpeakerAnalysis
