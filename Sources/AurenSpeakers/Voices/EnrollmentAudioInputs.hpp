#pragma once

#include <string>
#include <vector>

#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// The audio a voice sample was learned from, comparable across diarization
// runs (whose run and turn ids differ while tracks and times stay): the
// speakers, and the track and times of each candidate turn
// (VoiceEnrollment::AudioInputs).
struct EnrollmentAudioInputs {
    struct Turn {
        std::string track;
        double start = 0;  // seconds of meeting time
        double end = 0;

        bool operator==(const Turn&) const = default;
    };

    // Times of two turns that differ by no more than this are the same.
    static constexpr double tolerance = 1e-6;

    std::vector<std::string> speakers;  // distinct, ascending
    std::vector<Turn> turns;            // by track, then start, then end

    EnrollmentAudioInputs() = default;
    // Keeps the distinct speakers in ascending order and sorts the turns
    // stably by track, start and end.
    EnrollmentAudioInputs(std::vector<std::string> speakers, std::vector<Turn> turns);
    // The candidate turns of `speakerIDs` in `projection`, by track and time.
    static EnrollmentAudioInputs of(const std::vector<std::string>& speakerIDs, const SpeakerProjection& projection);

    // Equal speakers and tracks, as many turns, and times within `tolerance`.
    bool same(const EnrollmentAudioInputs& other) const;

    bool operator==(const EnrollmentAudioInputs&) const = default;
};

}  // namespace auren
