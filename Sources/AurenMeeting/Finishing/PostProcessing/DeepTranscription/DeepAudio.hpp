#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "AurenAudio/Rendering/RenderSpan.hpp"
#include "AurenCore/Samples/SampleLevels.hpp"
#include "AurenCore/TextRepair/DeepTranscribedSegment.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepHeardSegment.hpp"

// The audio arithmetic of deep transcription. A saved track is rendered at
// 16 kHz with long gaps compressed; its time map says which rendered stretch
// stands for which stretch of the session. The track goes to the engine in
// pieces of at most ten minutes, cut at the quietest tenth of a second near
// the end of a full piece. Three clocks are kept apart: rendered time (seconds
// from the start of the rendered track), piece time (rendered time minus the
// piece's start) and session time (the meeting's clock, which every
// transcript uses). Pure functions of their arguments; none throws.
namespace auren::DeepAudio {

// Samples a second of the rendered track and of every piece.
inline constexpr int sampleRate = 16000;
// The longest piece handed to the engine.
inline constexpr double pieceSeconds = 600.0;
// The cut of a full piece is sought in its last this many seconds.
inline constexpr double cutSearchSeconds = 30.0;
// The level of empty or all-zero audio, and the floor of every level.
inline constexpr double silenceDB = SampleLevels::silenceDB;

// The sample index at which to cut `samples`: the middle of the quietest
// 1600-sample window (sum of squares) among the whole windows that follow
// `searchFrom` (clamped to the samples; a negative value searches from 0),
// the earliest of equally quiet ones. A remainder shorter than a window is
// never examined; with less than one window to examine the result is the
// sample count (no cut).
std::size_t quietestCut(std::span<const float> samples, std::int64_t searchFrom);

// The RMS level of the samples in dB of full scale, never below -120; -120
// for no samples or silence.
double levelDB(std::span<const float> samples);

// The level of the stretch from...to (piece seconds) of a piece. A reversed
// stretch ends where it starts; one shorter than 0.1 s is widened to 0.05 s
// either side of its middle. Only the samples inside the piece count: -120
// when none does or a bound is not finite.
double levelDB(std::span<const float> piece, double from, double to);

// The start times, in piece seconds and ascending, of the recorded words that
// fall in the piece [0, pieceLength): the words of the recorded transcript's
// segments on `track` or on no track, moved from session time to rendered
// time through the time map (a word in no span is left out; an empty map
// leaves times as they are). Empty without a transcript.
std::vector<double> recordedWords(const Transcript* recorded, std::string_view track,
                                  const std::vector<RenderSpan>& timeMap, double pieceStart, double pieceLength);

// The engine's segments of one piece in session time, in the engine's
// order. A heard segment whose words lie on both sides of a compressed gap
// is split there, each part with its own words, text and level; a segment
// whose words all lie in one span keeps the engine's text and reaches out to
// the engine's start and end as far as they lie in that span. An unheard
// segment gives one unheard, textless segment per span it crosses.
// Segments and words with times that are not finite, words in no span and
// segments without text are dropped.
std::vector<DeepHeardSegment> sessionSegments(const std::vector<DeepTranscribedSegment>& segments,
                                              std::span<const float> piece, double pieceStart, const std::string& track,
                                              const std::vector<RenderSpan>& timeMap);

// The transcript segment of a kept heard segment, with a new id: its words
// joined as the engine spaced them (punctuation written on its own joins the
// word before it), each with its place in the text in UTF-16 units. Without
// words, its text with white space collapsed; nothing when no text is left.
std::optional<TranscriptSegment> transcriptSegment(const DeepHeardSegment& segment);

}  // namespace auren::DeepAudio
