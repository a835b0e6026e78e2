/*
 * Maps a track name to the wording used in messages, with a general form for names it does not
 * single out.
 */
#include "AurenMeeting/PostProcessing/SpeakerAnalysis.hpp"

namespace auren::SpeakerAnalysis {

std::string trackAudioLabel(const std::string& track) {
    if (track == "system") return "system audio";
    if (track == "mic") return "microphone audio";
    return track + " audio";
}

}  // namespace auren::SpeakerAnalysis
