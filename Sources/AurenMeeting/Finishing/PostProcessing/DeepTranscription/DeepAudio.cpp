#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepAudio.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "AurenAudio/Rendering/RenderTimeMap.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Samples/SampleLevels.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::DeepAudio {

namespace {

// Energy windows of a tenth of a second; the cut goes into their middle.
constexpr std::size_t cutWindowSamples = 1600;
constexpr std::size_t cutWindowMiddle = 800;
// Level stretches shorter than this are widened around their middle.
constexpr double shortestLevelSeconds = 0.1;

using PieceStretch = std::pair<double, double>;

// A sample position (possibly negative, huge or fractional) as an index in
// 0...count; the value must already be rounded.
std::size_t clampedSampleIndex(double position, std::size_t count) {
    if (!(position > 0)) return 0;
    if (position >= static_cast<double>(count)) return count;
    return static_cast<std::size_t>(position);
}

// The parts of the piece stretch lo...hi that lie in one span each, in piece
// time and map order; the whole stretch (when not reversed) without a map.
std::vector<PieceStretch> spanPartsOfPiece(double lo, double hi, double pieceStart,
                                           const std::vector<RenderSpan>& timeMap) {
    std::vector<PieceStretch> parts;
    if (timeMap.empty()) {
        if (lo <= hi) parts.emplace_back(lo, hi);
        return parts;
    }
    for (const RenderSpan& span : timeMap) {
        const double from = std::max(lo, span.renderStart - pieceStart);
        const double to = std::min(span.renderStart + span.duration - pieceStart, hi);
        if (from < to) parts.emplace_back(from, to);
    }
    return parts;
}

// The span whose rendered stretch holds rendered time `t`, both ends
// included; span 0 for an empty map.
std::optional<std::size_t> renderSpanHolding(double t, const std::vector<RenderSpan>& timeMap) {
    if (timeMap.empty()) return 0;
    for (std::size_t i = 0; i < timeMap.size(); ++i) {
        const RenderSpan& span = timeMap[i];
        if (span.renderStart <= t && t <= span.renderStart + span.duration) return i;
    }
    return std::nullopt;
}

// The rendered stretch of span `index` in piece time, both ends included;
// the whole line for an empty map.
PieceStretch spanInPiece(std::size_t index, double pieceStart, const std::vector<RenderSpan>& timeMap) {
    if (timeMap.empty()) return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    const RenderSpan& span = timeMap[index];
    return {span.renderStart - pieceStart, span.renderStart + span.duration - pieceStart};
}

// Piece-time stretches as session time, for one piece.
struct PieceClock {
    double pieceStart;
    const std::vector<RenderSpan>& timeMap;

    double session(double pieceTime) const { return RenderTimeMap::sessionTime(pieceStart + pieceTime, timeMap); }
    // (start, end) in session time, the end never before the start.
    PieceStretch session(double from, double to) const {
        const double start = session(from);
        return {start, std::max(start, session(to))};
    }
    DeepTranscribedWord sessionWord(const DeepTranscribedWord& word) const {
        const auto [start, end] = session(word.start, word.end);
        return DeepTranscribedWord{word.text, start, end, word.probability};
    }
};

bool holdsText(std::string_view text) { return !Unicode::isBlank(text); }

// An unheard segment: one textless segment per span part.
// Where the segments of one piece go: the piece's samples (for their
// levels), its clock, the track they are labelled with and the list they
// are added to.
struct PieceSegments {
    std::span<const float> piece;
    const PieceClock& clock;
    const std::string& track;
    std::vector<DeepHeardSegment>& out;
};

void appendUnheard(double s, double e, const PieceSegments& to) {
    const auto& [piece, clock, track, out] = to;
    for (const auto& [a, b] : spanPartsOfPiece(s, e, clock.pieceStart, clock.timeMap)) {
        const auto [start, end] = clock.session(a, b);
        out.push_back(DeepHeardSegment{track, start, end, {}, {}, levelDB(piece, a, b), true});
    }
}

// A heard segment without timed words: its text over the longest span part.
void appendUntimed(const DeepTranscribedSegment& segment, double s, double e, const PieceSegments& to) {
    const auto& [piece, clock, track, out] = to;
    if (!holdsText(segment.text)) return;
    const auto parts = spanPartsOfPiece(s, e, clock.pieceStart, clock.timeMap);
    if (parts.empty()) return;
    PieceStretch longest = parts.front();
    for (const PieceStretch& part : parts) {
        if (part.second - part.first > longest.second - longest.first) longest = part;
    }
    const auto [start, end] = clock.session(longest.first, longest.second);
    out.push_back(
        DeepHeardSegment{track, start, end, segment.text, {}, levelDB(piece, longest.first, longest.second), false});
}

// A heard segment's timed words, one segment per run of words in one span.
void appendTimed(const DeepTranscribedSegment& segment, const std::vector<DeepTranscribedWord>& timed, double s,
                 const PieceSegments& to) {
    const auto& [piece, clock, track, out] = to;
    struct Group {
        std::size_t span;
        std::vector<const DeepTranscribedWord*> words;
    };
    std::vector<Group> groups;
    std::size_t grouped = 0;
    for (const DeepTranscribedWord& word : timed) {
        const auto span = renderSpanHolding(clock.pieceStart + (word.start + word.end) / 2, clock.timeMap);
        if (!span) continue;
        ++grouped;
        if (groups.empty() || groups.back().span != *span) groups.push_back(Group{*span, {}});
        groups.back().words.push_back(&word);
    }
    const bool whole = groups.size() == 1 && grouped == timed.size();
    for (const Group& group : groups) {
        const bool anyText = std::any_of(group.words.begin(), group.words.end(),
                                         [](const DeepTranscribedWord* word) { return holdsText(word->text); });
        if (!anyText) continue;
        double lo = group.words.front()->start;
        double hi = group.words.back()->end;
        std::string text;
        if (whole) {
            // The engine's own start and end widen the segment only as far as
            // the span of its words reaches. Beyond it lie the silence kept for
            // a compressed gap, which would lower the level, and the far side
            // of the gap, to whose boundary a time in that silence may map.
            const auto [spanFrom, spanTo] = spanInPiece(group.span, clock.pieceStart, clock.timeMap);
            lo = std::min(std::max(s, spanFrom), lo);
            hi = std::max(std::min(segment.end, spanTo), hi);
            text = segment.text;
        } else {
            text = joined(group.words, "",
                          [](const DeepTranscribedWord* word) -> const std::string& { return word->text; });
        }
        std::vector<DeepTranscribedWord> words;
        words.reserve(group.words.size());
        for (const DeepTranscribedWord* word : group.words) words.push_back(clock.sessionWord(*word));
        const auto [start, end] = clock.session(lo, hi);
        out.push_back(
            DeepHeardSegment{track, start, end, std::move(text), std::move(words), levelDB(piece, lo, hi), false});
    }
}

std::int64_t utf16LengthOf(std::string_view text) {
    return static_cast<std::int64_t>(TextOffsets(text).utf16Length().value);
}

bool onlyPunctuationOrSymbols(std::string_view text) {
    return !Scalars::any(text, [](char32_t c) { return !Unicode::isPunctuation(c) && !Unicode::isSymbol(c); });
}

bool startsWithWhitespace(std::string_view text) {
    const auto first = Unicode::firstScalar(text);
    return first && Unicode::isWhitespaceOrNewline(*first);
}

}  // namespace

std::size_t quietestCut(std::span<const float> samples, std::int64_t searchFrom) {
    const std::size_t count = samples.size();
    const std::size_t from =
        searchFrom <= 0 ? 0 : std::min(static_cast<std::size_t>(static_cast<std::uint64_t>(searchFrom)), count);
    const auto quietest = SampleLevels::quietestWindow(samples, from, count, cutWindowSamples);
    return quietest ? *quietest + cutWindowMiddle : count;
}

double levelDB(std::span<const float> samples) { return SampleLevels::levelDB(samples); }

double levelDB(std::span<const float> piece, double from, double to) {
    if (!std::isfinite(from) || !std::isfinite(to)) return silenceDB;
    double a = from;
    double b = std::max(from, to);
    if (b - a < shortestLevelSeconds) {
        const double middle = (a + b) / 2;
        a = middle - shortestLevelSeconds / 2;
        b = middle + shortestLevelSeconds / 2;
    }
    const std::size_t count = piece.size();
    const std::size_t first = clampedSampleIndex(std::floor(a * sampleRate), count);
    const std::size_t last = std::max(first, clampedSampleIndex(std::ceil(b * sampleRate), count));
    return levelDB(piece.subspan(first, last - first));
}

std::vector<double> recordedWords(const Transcript* recorded, std::string_view track,
                                  const std::vector<RenderSpan>& timeMap, double pieceStart, double pieceLength) {
    std::vector<double> times;
    if (recorded == nullptr) return times;
    for (const TranscriptSegment& segment : recorded->segments) {
        if (segment.track && *segment.track != track) continue;
        for (const EffectiveWord& word : WordTiming::effectiveWords(segment)) {
            double t = word.start;
            if (!timeMap.empty()) {
                const auto span = std::find_if(timeMap.begin(), timeMap.end(), [t](const RenderSpan& candidate) {
                    return candidate.sessionStart <= t && t < candidate.sessionStart + candidate.duration;
                });
                if (span == timeMap.end()) continue;
                t = t - span->sessionStart + span->renderStart;
            }
            const double inPiece = t - pieceStart;
            if (inPiece >= 0 && inPiece < pieceLength) times.push_back(inPiece);
        }
    }
    std::sort(times.begin(), times.end());
    return times;
}

std::vector<DeepHeardSegment> sessionSegments(const std::vector<DeepTranscribedSegment>& segments,
                                              std::span<const float> piece, double pieceStart, const std::string& track,
                                              const std::vector<RenderSpan>& timeMap) {
    std::vector<DeepHeardSegment> out;
    const PieceClock clock{pieceStart, timeMap};
    const PieceSegments to{piece, clock, track, out};
    for (const DeepTranscribedSegment& segment : segments) {
        if (!std::isfinite(segment.start) || !std::isfinite(segment.end)) continue;
        const double s = segment.start;
        const double e = std::max(segment.start, segment.end);
        if (segment.unheard) {
            appendUnheard(s, e, to);
            continue;
        }
        std::vector<DeepTranscribedWord> timed;
        std::copy_if(
            segment.words.begin(), segment.words.end(), std::back_inserter(timed),
            [](const DeepTranscribedWord& word) { return std::isfinite(word.start) && std::isfinite(word.end); });
        if (timed.empty()) {
            appendUntimed(segment, s, e, to);
        } else {
            appendTimed(segment, timed, s, to);
        }
    }
    return out;
}

std::optional<TranscriptSegment> transcriptSegment(const DeepHeardSegment& segment) {
    std::string text;
    std::int64_t textUTF16 = 0;
    std::vector<TimedWord> words;
    for (const DeepTranscribedWord& word : segment.words) {
        const std::string trimmed = Unicode::trimmedWhitespace(word.text);
        if (trimmed.empty()) continue;
        const bool continues = !startsWithWhitespace(word.text);
        const std::int64_t length = utf16LengthOf(trimmed);
        if (continues && !words.empty() && onlyPunctuationOrSymbols(trimmed)) {
            TimedWord& previous = words.back();
            text += trimmed;
            textUTF16 += length;
            previous.text += trimmed;
            previous.utf16Length += length;
            previous.end = std::max(previous.end, word.end);
            continue;
        }
        if (!continues && !text.empty()) {
            text += ' ';
            textUTF16 += 1;
        }
        words.push_back(
            TimedWord{trimmed, word.start, std::max(word.start, word.end), textUTF16, length, word.probability});
        text += trimmed;
        textUTF16 += length;
    }
    if (!words.empty()) {
        const double start = words.front().start;
        const double end = std::max(start, words.back().end);
        return TranscriptSegment{.id = newUUIDString(),
                                 .start = start,
                                 .end = end,
                                 .text = std::move(text),
                                 .words = std::move(words),
                                 .track = segment.track};
    }
    std::string collapsed = joined(Graphemes::splitAtWhitespace(segment.text), " ");
    if (collapsed.empty()) return std::nullopt;
    return TranscriptSegment{.id = newUUIDString(),
                             .start = segment.start,
                             .end = segment.end,
                             .text = std::move(collapsed),
                             .track = segment.track};
}

}  // namespace auren::DeepAudio
