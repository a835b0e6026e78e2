#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/People/RecognitionResult.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// Makes projection values: the inputs prepared once, then a replayed state
// made into the shown speakers, turns, edit lists and interjections. Pure;
// nothing fails.
namespace ProjectionBuilder {

// The inputs of a projection: the microphone words the echo mask judges echo
// (dropped and review-edited words never are) and the clusters mostly made
// of them; people with a usable name; recognition matches and merge
// suggestions of this run for those people only. Joining same names is on.
ProjectionContext context(const DiarizationRun& run, const Transcript& transcript,
                          const std::optional<RecognitionResult>& recognition,
                          const std::map<std::string, std::string>& profileNames,
                          const std::optional<AcousticEchoMask>& acousticEcho);

// The context judged under another echo mask whose echo words are already
// known: `echoSpans` must be what EchoFilter::acousticEchoSpans finds in the
// context's transcript under `mask`, leaving out the review-edited words and
// the run's dropped words. The echo words and clusters are found again from
// them and everything else is kept: the context `context` would give under
// `mask`, without copying the run and transcript or judging every word again.
ProjectionContext judgedUnder(ProjectionContext context, const AcousticEchoMask& mask,
                              const std::vector<WordSpan>& echoSpans);

// The projection of a replayed state: the edit lists from the journal and
// its outcomes (taken pairwise), the shown speakers, turns and merge
// suggestions, and the short interjections attached or hidden among the
// shown turns.
SpeakerProjection make(ProjectionContext context, std::vector<ProjectionJournalEntry> journal,
                       std::vector<ProjectionOutcome> outcomes, ProjectionState state,
                       std::int64_t otherRunEditCount);

// The same projection without joining same-name speakers; itself when it
// does not join. The journal is not replayed again.
SpeakerProjection unjoined(const SpeakerProjection& projection);

}  // namespace ProjectionBuilder

}  // namespace auren
