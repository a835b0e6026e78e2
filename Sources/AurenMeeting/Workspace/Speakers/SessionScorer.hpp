#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenMeeting/Workspace/Speakers/SessionScoreReport.hpp"
#include "AurenSpeakers/Scoring/DiarizationAgreement.hpp"
#include "AurenSpeakers/Scoring/LabelledInterval.hpp"
#include "AurenSpeakers/Scoring/ReferenceTurn.hpp"

namespace auren {

// How well a session's saved speaker labels agree with the speakers of an
// Otter transcript of the same audio: the body of `session score`. Reads
// the session, writes nothing, takes no lock. Reference speakers are only
// ever reported by their label keys.
namespace SessionScorer {

using Report = SessionScoreReport;

// A speaker with at least this much speaking time is substantial.
inline constexpr double substantialSeconds = 30;

// The head run's speaker segments and labelled turns, each compared with
// the transcript's turns under `collar` seconds. Throws AurenError with a
// sentence for the user: a collar that is negative or not finite (before
// anything is read), no labels, no audio, no turns, times that go backwards
// or lie past the audio, nothing to compare; errors of reading the manifest,
// head and run pass through. Every file is read through `env`.
Report score(const std::filesystem::path& session, std::string_view otterTranscript, double collar,
             const SystemEnv& env);

// The first 12 hex digits of the SHA-256 of the label without surrounding
// white space: spaces around a name do not matter, letter case does.
std::string labelKey(std::string_view label);

// "Speaker 2", "speaker2", "Unknown Speaker", "Unidentified speaker 3",
// "Unknown": names the service gives speakers it did not recognise.
bool isGenericLabel(std::string_view label);

struct ReferenceIntervals {
    std::vector<LabelledInterval> intervals;  // under label keys, cut at the audio's end
    std::set<std::string> genericKeys;        // of every generic label, with time or not
};
// The turns as intervals under their keys, the last one running to the end of
// the audio. Throws invalidInput when a start goes backwards or is not a
// number, lies a second or more past the audio's end, or no turn covers any
// audio.
ReferenceIntervals referenceIntervals(const std::vector<ReferenceTurn>& turns, double audioSeconds);

// The diarizer's segments of every diarized track under their cluster ids,
// and the turns of every channel track under the channel's speaker id.
std::vector<LabelledInterval> segmentIntervals(const DiarizationRun& run);

// Per label, the time its valid intervals cover, overlaps counted once;
// labels without a valid interval are left out.
std::map<std::string, double> speakingSeconds(const std::vector<LabelledInterval>& intervals);

// The error for an agreement without compared time.
AurenError notComparable(const DiarizationAgreement& agreement, double collar);

// "m:ss" under an hour, else "h:mm:ss"; fractions dropped, negative and
// undefined times as 0, at most a billion seconds.
std::string clock(double seconds);

}  // namespace SessionScorer

}  // namespace auren
