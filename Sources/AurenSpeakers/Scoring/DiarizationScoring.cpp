/*
 * Turns the pieces of a FrameTimeline into scores: both functions build the timeline, take its
 * speaker pairing, sum whole frames over the pieces and convert to seconds or ratios at the end,
 * so no rounding builds up in the loops. The error rate weighs a piece by the number of speakers
 * in it, so overlapped speech counts once per speaker, while the agreement counts a piece once
 * however many speak.
 */
#include "AurenSpeakers/Scoring/DiarizationScoring.hpp"

#include <algorithm>
#include <cstdint>

#include "AurenSpeakers/Scoring/FrameTimeline.hpp"

namespace auren::DiarizationScoring {

namespace {

// Must match the factor of 100 in FrameTimeline::frame; otherwise the seconds would be wrong while
// the ratios still looked right.
constexpr double scoringFramesPerSecond = 100;

// How many of the piece's reference speakers have their partner speaking in it.
std::int64_t scoringMatched(const FrameTimeline::Piece& piece, const std::map<std::size_t, std::size_t>& mapping) {
    std::int64_t matched = 0;
    for (const std::size_t r : piece.reference) {
        const auto partner = mapping.find(r);
        // The binary search relies on the piece's speaker indices being ascending.
        if (partner != mapping.end() &&
            std::binary_search(piece.hypothesis.begin(), piece.hypothesis.end(), partner->second))
            ++matched;
    }
    return matched;
}

}  // namespace

DiarizationScore der(const std::vector<LabelledInterval>& reference, const std::vector<LabelledInterval>& hypothesis,
                     double collar) {
    const FrameTimeline timeline(reference, hypothesis, collar);
    const auto mapping = timeline.optimalMapping();
    std::int64_t referenceFrames = 0;
    std::int64_t miss = 0;
    std::int64_t falseAlarm = 0;
    std::int64_t confusion = 0;
    for (const auto& piece : timeline.pieces) {
        const auto nR = static_cast<std::int64_t>(piece.reference.size());
        const auto nH = static_cast<std::int64_t>(piece.hypothesis.size());
        referenceFrames += nR * piece.frames;
        // A piece has missed speech or false alarm, not both. With two reference speakers, one
        // hypothesis speaker and 50 frames, 100 reference frames are added and 50 are missed; the
        // other 50 are confusion unless the hypothesis speaker is the partner of one of the two.
        miss += std::max<std::int64_t>(nR - nH, 0) * piece.frames;
        falseAlarm += std::max<std::int64_t>(nH - nR, 0) * piece.frames;
        // Cannot go negative: the pairing is one to one, so the matched count is at most the
        // smaller side.
        confusion += (std::min(nR, nH) - scoringMatched(piece, mapping)) * piece.frames;
    }
    const std::int64_t errors = miss + falseAlarm + confusion;
    DiarizationScore score;
    score.referenceSeconds = static_cast<double>(referenceFrames) / scoringFramesPerSecond;
    score.missSeconds = static_cast<double>(miss) / scoringFramesPerSecond;
    score.falseAlarmSeconds = static_cast<double>(falseAlarm) / scoringFramesPerSecond;
    score.confusionSeconds = static_cast<double>(confusion) / scoringFramesPerSecond;
    if (referenceFrames > 0) {
        // May exceed 1, since false alarm adds errors without adding reference time.
        score.der = static_cast<double>(errors) / static_cast<double>(referenceFrames);
    } else {
        score.der = errors > 0 ? 1 : 0;
    }
    score.mapping = timeline.names(mapping);
    score.referenceSpeakers = static_cast<std::int64_t>(timeline.referenceNames.size());
    score.hypothesisSpeakers = static_cast<std::int64_t>(timeline.hypothesisNames.size());
    return score;
}

DiarizationAgreement agreement(const std::vector<LabelledInterval>& reference,
                               const std::vector<LabelledInterval>& hypothesis, double collar) {
    const FrameTimeline timeline(reference, hypothesis, collar);
    const auto mapping = timeline.optimalMapping();
    std::int64_t referenceFrames = 0;
    std::int64_t hypothesisFrames = 0;
    std::int64_t compared = 0;
    std::int64_t confused = 0;
    for (const auto& piece : timeline.pieces) {
        if (!piece.reference.empty()) referenceFrames += piece.frames;
        if (!piece.hypothesis.empty()) hypothesisFrames += piece.frames;
        if (piece.reference.empty() || piece.hypothesis.empty()) continue;
        compared += piece.frames;
        // One speaking pair is enough for the whole piece to agree, even if others in it are
        // mismatched.
        if (scoringMatched(piece, mapping) == 0) confused += piece.frames;
    }
    DiarizationAgreement result;
    // With nothing compared, confusion keeps its default instead of dividing by zero.
    if (compared >= 1) result.confusion = static_cast<double>(confused) / static_cast<double>(compared);
    result.comparedSeconds = static_cast<double>(compared) / scoringFramesPerSecond;
    result.referenceSeconds = static_cast<double>(referenceFrames) / scoringFramesPerSecond;
    result.hypothesisSeconds = static_cast<double>(hypothesisFrames) / scoringFramesPerSecond;
    result.mapping = timeline.names(mapping);
    return result;
}

}  // namespace auren::DiarizationScoring
