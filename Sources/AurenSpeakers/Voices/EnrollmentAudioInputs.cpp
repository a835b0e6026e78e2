/*
 * Brings the speakers and candidate turns behind a voice sample into one fixed order, so that two
 * sets can be compared position by position. The factory goes through the sorting constructor, and
 * the comparison relies on that order on both sides.
 */
#include "AurenSpeakers/Voices/EnrollmentAudioInputs.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "AurenSpeakers/Voices/VoiceEnrollment.hpp"

namespace auren {

EnrollmentAudioInputs::EnrollmentAudioInputs(std::vector<std::string> speakers, std::vector<Turn> turns) {
    const std::set<std::string> distinct(speakers.begin(), speakers.end());  // byte order is scalar order
    this->speakers.assign(distinct.begin(), distinct.end());
    // Compares times exactly: a tolerance here would not give the consistent ordering that sorting
    // requires.
    std::stable_sort(turns.begin(), turns.end(), [](const Turn& a, const Turn& b) {
        if (a.track != b.track) return a.track < b.track;
        if (a.start != b.start) return a.start < b.start;
        return a.end < b.end;
    });
    this->turns = std::move(turns);
}

EnrollmentAudioInputs EnrollmentAudioInputs::of(const std::vector<std::string>& speakerIDs,
                                              const SpeakerProjection& projection) {
    std::vector<Turn> kept;
    for (const auto& turn : VoiceEnrollment::candidateTurns(speakerIDs, projection)) {
        kept.push_back(Turn{turn.track, turn.start, turn.end});
    }
    return EnrollmentAudioInputs(speakerIDs, std::move(kept));
}

bool EnrollmentAudioInputs::same(const EnrollmentAudioInputs& other) const {
    if (speakers != other.speakers || turns.size() != other.turns.size()) return false;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const Turn& a = turns[i];
        const Turn& b = other.turns[i];
        if (a.track != b.track) return false;
        // Written as a negated <= so that a NaN difference counts as not the same.
        if (!(std::fabs(a.start - b.start) <= tolerance) || !(std::fabs(a.end - b.end) <= tolerance)) return false;
    }
    return true;
}

}  // namespace auren
