#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Speakers/AlignmentParameters.hpp"
#include "AurenCore/Speakers/SpeakerTurn.hpp"
#include "AurenCore/Speakers/TrackDiarization.hpp"
#include "AurenCore/Speakers/TrackPolicy.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenSpeakers/Alignment/AlignedWord.hpp"
#include "AurenSpeakers/Alignment/ClusterTimeline.hpp"

namespace auren {

// Lining up a meeting's words with its audio tracks.
namespace SpeakerAlignment {

// The segments of one audio track ("mic", "system") ordered by start, a
// start that is not finite counting as later than all others and equal
// starts keeping transcript order. Segments without a track belong to it when
// `includeUntracked` says so; left open, when no segment names another track.
std::vector<TranscriptSegment> trackSegments(const std::vector<TranscriptSegment>& segments,
                                             const std::string& track,
                                             std::optional<bool> includeUntracked = std::nullopt);

// The same as positions in `segments`, for callers that only walk them.
std::vector<std::size_t> trackSegmentIndices(const std::vector<TranscriptSegment>& segments,
                                            const std::string& track,
                                            std::optional<bool> includeUntracked = std::nullopt);

// Every comparison of times allows this much, in the direction each rule says.
inline constexpr double timeTolerance = 1e-9;
// Fewer measured words than this give no offset estimate.
inline constexpr std::size_t offsetMinimumWords = 50;

// The words of one track, unlabelled: the effective words of its segments in
// segment order, numbered within their segment. A word whose start or end is
// not finite is left out and its number is not reused; an end before the
// start becomes the start.
std::vector<AlignedWord> trackWords(const std::vector<TranscriptSegment>& segments, const std::string& track,
                                    std::optional<bool> includeUntracked);

// The seconds to add to the diarizer's times so that its segments cover the
// track's measured words best: shifts of whole steps up to the search width
// each way, the smaller (and of equal ones the negative) winning ties. 0 when
// the parameters are unusable, fewer than 50 words are measured, the
// diarization has no usable segment, or the best shift gains less than 1 %.
double estimateOffset(const std::vector<TranscriptSegment>& segments, const std::string& track,
                      std::optional<bool> includeUntracked, const TrackDiarization& diarization,
                      const AlignmentParameters& parameters);
double estimateOffset(const std::vector<TranscriptSegment>& segments, const std::string& track,
                      const TrackDiarization& diarization, const AlignmentParameters& parameters);

// The track's words with their labels: none for a skipped track, the channel
// speaker for a channel track, and for a diarized track the cluster that
// covers each word most (the earliest-starting one, then the smaller id, on
// ties) or, for an uncovered word, the nearest cluster within the snapping
// gap; then flickers are smoothed.
std::vector<AlignedWord> assignWords(const std::vector<TranscriptSegment>& segments, const std::string& track,
                                     std::optional<bool> includeUntracked, const TrackDiarization& diarization,
                                     const AlignmentParameters& parameters);
std::vector<AlignedWord> assignWords(const std::vector<TranscriptSegment>& segments, const std::string& track,
                                     const TrackDiarization& diarization, const AlignmentParameters& parameters);

// One word labelled by the timelines (see assignWords); unchanged when no
// timeline covers it or lies within the snapping gap.
AlignedWord label(const AlignedWord& word, const std::vector<ClusterTimeline>& timelines,
                  const AlignmentParameters& parameters);

// One left-to-right pass that gives a short run of words between two words
// of one cluster that cluster's label: always for an unlabelled run; for a
// run of another cluster only where the two clusters meet near the run's
// edges and the run has no long enough segment of its own.
void smoothFlicker(std::vector<AlignedWord>& words, const std::map<std::string, ClusterTimeline>& timelines,
                   const AlignmentParameters& parameters);

// The turns of one list of words, in word order: a new turn at each change of
// label and after each pause longer than turnPauseSeconds; ids "T1", "T2",
// ... within this call. None for a skipped policy.
std::vector<SpeakerTurn> buildTurns(const std::vector<AlignedWord>& words, const AlignmentParameters& parameters,
                                    const TrackPolicy& policy);

}  // namespace SpeakerAlignment

}  // namespace auren
