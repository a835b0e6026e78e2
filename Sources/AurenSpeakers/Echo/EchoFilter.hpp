#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "AurenCore/Speakers/AlignmentParameters.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"

namespace auren {

// Microphone words that only repeat what the call's audio played (echo): the
// far side's voices come out of the loudspeakers and the microphone hears
// them again. Pure functions; an empty result answers every input they
// cannot use.
namespace EchoFilter {

// The one track whose words can be echo.
inline const std::string microphoneTrack{"mic"};
// The reason stored with words dropped as echo.
inline const std::string reason{"echo"};
// The share of echo words at which a diarization cluster is hidden.
inline constexpr double echoClusterShare = 0.6;
// How far after a microphone word a matching system word may start.
inline constexpr double echoLeadToleranceSeconds = 0.25;
// The largest step between the starts of neighbouring words of one run.
inline constexpr double echoRunGapSeconds = 2.0;
// Microphone words matched at the echo's delay: how far a word may start
// from where its system twin was heard, and how far at most when their
// segments were heard together; the shortest run.
inline constexpr double echoDelayToleranceSeconds = 1.0;
inline constexpr double echoDelayReachSeconds = 10.0;
inline constexpr std::size_t echoDelayMinRunWords = 3;

// The microphone words that repeat a run of at least `echoMinRunWords`
// system words in the same order, each system word starting at most
// `echoWindowSeconds` before and `echoLeadToleranceSeconds` (or the window,
// when smaller) after its microphone twin; none without a finite,
// non-negative window. Words compare by their letters and numbers alone,
// lower-cased; a word without either takes the verdict of its neighbours.
// Words the user edited in review are never echo and break a run. Spans come
// in microphone word order, never cross a segment and never touch.
std::vector<WordSpan> echoSpans(const Transcript& transcript, const AlignmentParameters& parameters);
// The same for a transcript of `segments`.
std::vector<WordSpan> echoSpans(const std::vector<TranscriptSegment>& segments, const AlignmentParameters& parameters);

// The microphone words that repeat a run of at least `echoDelayMinRunWords`
// system words in the same order at the delay line `mask` carries: each
// system word, moved later by the delay at its microphone twin's start,
// starts at most `echoDelayToleranceSeconds` from its twin, or at most
// `echoDelayReachSeconds` when their segments, moved the same way, overlap
// (give or take `echoLeadToleranceSeconds`): an engine that times its words
// loosely still times the passage they belong to. Words compare as in
// echoSpans. Words the user edited in review are never echo and break a
// run; words of `excluding` and words whose times were estimated take part
// in runs but are never returned. None without a delay line.
std::vector<WordSpan> delayedEchoSpans(const std::vector<TranscriptSegment>& segments, const AcousticEchoMask& mask,
                                       const std::unordered_set<WordRef>& excluding);

// The microphone words of the call's echo, by the mask's judgement: those
// delayedEchoSpans finds, then the words the mask hears as echo, except one
// whose neighbours in its segment (its one neighbour at a segment's edge)
// the mask hears as the user's, said while the far side spoke (a word of the
// system track, moved later by the echo's delay, overlaps it, give or take
// `echoLeadToleranceSeconds`) and repeating none of the far side's words
// within `echoDelayToleranceSeconds`: the user said it over the call.
// Without a delay line only the mask's verdicts count. Leaves out
// `excluding` and words whose times were estimated; either of those, or a
// word that is not echo, ends a span. Spans never cross a segment.
std::vector<WordSpan> acousticEchoSpans(const Transcript& transcript, const AcousticEchoMask& mask,
                                        const std::unordered_set<WordRef>& excluding);

// Every word covered by a fix of kind reviewEdit whose word range is sound.
std::unordered_set<WordRef> reviewEditedWords(const Transcript& transcript);

// Every word position of every span.
std::unordered_set<WordRef> words(const std::vector<WordSpan>& spans);

// The comparison key of a word: lower-cased one code point at a time (full
// mapping, no locale), then only the characters whose first code point is
// alphabetic or numeric, in composed form.
std::string normalized(std::string_view text);

}  // namespace EchoFilter

}  // namespace auren
