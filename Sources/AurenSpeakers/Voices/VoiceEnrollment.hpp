#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/DiarizerOutput.hpp"
#include "AurenCore/Speakers/TurnEmbedding.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenSpeakers/Voices/EnrollmentAudioInputs.hpp"
#include "AurenSpeakers/Voices/EnrollmentSample.hpp"
#include "AurenSpeakers/Voices/TurnRef.hpp"

namespace auren {

// Voice samples of a person from a reviewed meeting: which turns may serve,
// one embedding per turn from a diarizer's output on its track, the sample
// made of them, and the digest that tells whether a stored sample still
// stands for the same turns. Pure functions; none fails.
namespace VoiceEnrollment {

using AudioInputs = EnrollmentAudioInputs;
using Sample = EnrollmentSample;

// The shortest candidate turn, less a nanosecond of tolerance.
inline constexpr double minimumTurnSeconds = 1.999999999;
// The largest distance from the sample's mean that keeps a turn.
inline constexpr double outlierDistance = 0.5;
// The least share of a turn one diarizer speaker must cover for an embedding,
// and the most any other diarizer speaker may cover.
inline constexpr double dominantShare = 0.6;
inline constexpr double otherShare = 0.25;
// What the digest starts with; a change of the hashed text needs a new one.
inline constexpr const char* digestPrefix = "venroll1:";

// The turns of `speakerIDs` fit to learn from, in projection order: not
// reassigned, split, cut by echo, overlapped or excluded, finite, and at
// least two seconds long. Whether the speaker is uncertain plays no part.
std::vector<ProjectedTurn> candidateTurns(const std::vector<std::string>& speakerIDs,
                                          const SpeakerProjection& projection);

// The sample of the candidate turns that have an embedding (the first one
// with finite values of each turn id counts), each weighted by its length:
// the room turns when they hold at least as much speech as the call turns,
// else the call turns; turns farther than `outlierDistance` from the mean
// are dropped once and the mean made again. Nothing when the projection is
// of another run, no turn has an embedding, or no mean can be made.
std::optional<Sample> sample(const std::vector<std::string>& speakerIDs, const SpeakerProjection& projection,
                             const DiarizationRun& run, const std::vector<TurnEmbedding>& turnEmbeddings,
                             double minSampleSeconds);

// The text whose SHA-256 the digest is: the run, the sorted speakers and each
// candidate turn (id, track, times, word spans) by id, every string preceded
// by its count of code points.
std::string inputDigestText(const std::vector<std::string>& speakerIDs, const SpeakerProjection& projection);
// "venroll1:" and the SHA-256 of `inputDigestText` in lower-case hex.
std::string inputDigest(const std::vector<std::string>& speakerIDs, const SpeakerProjection& projection);

// Sorted by start, then end, with overlapping and touching intervals joined.
std::vector<std::pair<double, double>> mergeIntervals(std::vector<std::pair<double, double>> intervals);

// One unit-length embedding for each turn that a single diarizer speaker
// clearly holds (at least `dominantShare` of it, nobody else above
// `otherShare`): the mean of that speaker's windows weighted by their overlap
// with the turn. In turn order; turns without one are left out. All times are
// seconds of meeting time; speaker labels are the diarizer's own.
std::vector<TurnEmbedding> turnEmbeddings(const std::vector<TurnRef>& turns,
                                          const std::vector<RawDiarizationSegment>& segments,
                                          const std::vector<EmbeddingWindow>& windows);

}  // namespace VoiceEnrollment

}  // namespace auren
