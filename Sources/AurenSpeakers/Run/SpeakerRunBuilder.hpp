#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Speakers/AlignmentParameters.hpp"
#include "AurenCore/Speakers/DiarizationEngineInfo.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/DiarizerOutput.hpp"
#include "AurenCore/Speakers/SessionSpeaker.hpp"
#include "AurenCore/Speakers/SessionVoiceData.hpp"
#include "AurenCore/Speakers/SpeakerTurn.hpp"
#include "AurenCore/Speakers/TrackPolicy.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeakers/Alignment/AlignedWord.hpp"

namespace auren {

// One speaker-labelling pass over a meeting made into one diarization run:
// per track the diarizer's clusters (or the channel's one speaker), the words
// attributed to them and cut into turns, the speakers, the microphone words
// left out as echo, and, when a diarizer ran, the voice data. Pure: the
// caller gives the run's id and time.
namespace SpeakerRunBuilder {

// Written to every run as alignment.version.
inline constexpr std::int64_t alignmentVersion = 1;

// One audio track and what to do with it. `output` is read only for a
// diarized track; absent counts as the empty output.
struct TrackInput {
    std::string track;
    TrackPolicy policy;
    std::optional<DiarizerOutput> output;

    bool operator==(const TrackInput&) const = default;
};

// The run, and its voice data exactly when the run has an engine.
struct Result {
    DiarizationRun run;
    std::optional<SessionVoiceData> voiceData;

    bool operator==(const Result&) const = default;
};

// What one run is made from: the meeting's transcript over its tracks, the
// engine that diarized them, and the run's own id and time.
struct Request {
    std::string sessionID;
    const Transcript& transcript;
    const std::vector<TrackInput>& tracks;
    std::optional<DiarizationEngineInfo> engine;
    const AlignmentParameters& parameters;
    std::string id;
    Date createdAt{};
};

// The run of `transcript` over the tracks (a repeated track name is ignored):
// turns numbered T1, T2, ... by start, then track, then the order they were
// made; speakers numbered by their first turn, channel speakers without a
// turn last; the text echo of the microphone left out of every turn and kept
// as dropped words. The engine is kept only when a track was diarized.
Result build(const Request& request);

// The track that owns segments without a track: absent when every segment
// has one; otherwise the first input that is not skipped whose track is the
// only one the transcript names (any input when it names none).
std::optional<std::string> untrackedSegmentOwner(const Transcript& transcript, const std::vector<TrackInput>& inputs);

// The words cut into runs at each echo word, the echo words left out. With
// `hidingEchoClusters`, a label of which at least the echo share of the words
// are echo words is taken off its remaining words (their covered time 0, no
// overlap clusters) and out of every other word's overlap clusters.
std::vector<std::vector<AlignedWord>> withoutEcho(const std::vector<AlignedWord>& words,
                                                  const std::unordered_set<WordRef>& echo, bool hidingEchoClusters);

// The output with every finite segment and window time moved by `offset`,
// a time that would fall below 0 becoming 0.
DiarizerOutput shift(const DiarizerOutput& output, double offset);

// One speaker per speaker id of the turns in the order of first turns, then
// the channel speakers no turn names; ordinals 1 to n. (id, display name)
// pairs of the channel speakers come in the order they were met.
std::vector<SessionSpeaker> makeSpeakers(const std::vector<SpeakerTurn>& turns,
                                         const std::vector<std::pair<std::string, std::string>>& channelSpeakers);

}  // namespace SpeakerRunBuilder

}  // namespace auren
