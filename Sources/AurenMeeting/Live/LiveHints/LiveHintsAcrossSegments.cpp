/*
 * Applies a live correction whose matched words lie in two or more segments.
 * `applyingAcrossSegments` divides the replacement and the heard text by the parts' token counts,
 * pairs each piece with its character range, moves heard text away from pieces that write nothing,
 * and then replaces or marks the characters in a copy of the transcript. A part that cannot take
 * its piece ends the whole call without a result. Ranges and word offsets count UTF-16 units, not
 * bytes.
 */
#include "AurenMeeting/Live/LiveHints/LiveHintsAcrossSegments.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintsLocating.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::LiveHints {

namespace {

// The white-space separated words of a text joined by one space.
std::string acrossWordsJoined(std::string_view text) { return joined(Graphemes::splitAtWhitespace(text), " "); }

// Cuts by UTF-16 units and clamps the range to the text: 3 to 9 in a text of five units gives
// units 3 and 4. The upper bound is clamped from `from` upwards, so the length cannot become
// negative.
std::string acrossUnitsText(const std::string& text, const HalfOpenRange& range) {
    const std::u16string units = UTF16::units(text);
    const auto length = static_cast<std::int64_t>(units.size());
    const std::int64_t from = std::clamp<std::int64_t>(range.lowerBound, 0, length);
    const std::int64_t to = std::clamp<std::int64_t>(range.upperBound, from, length);
    return UTF16::decoded(
        std::u16string_view(units).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

// What each part of a divided correction writes and records.
struct AcrossPiece {
    std::string replacement;
    std::string heard;
    HalfOpenRange range;
    // Counts the segment's timed words under `range`, not the words in `heard`, which is divided
    // by token share; the two can differ.
    std::int64_t heardWords = 0;
};

// Moves the heard text and word count of every part whose replacement is
// empty into the next part that writes something (or, after the last, into
// the last one that does), so that no heard word is lost.
void carryHeardOfEmptyPieces(std::vector<AcrossPiece>& pieces) {
    // Heard text and word count are carried separately, since a part may have words under its
    // range but no heard text.
    std::vector<std::string> carried;
    std::int64_t carriedWords = 0;
    const auto joinedWith = [](std::vector<std::string> texts) {
        std::string joined;
        for (const auto& text : texts) {
            if (text.empty()) continue;
            if (!joined.empty()) joined += ' ';
            joined += text;
        }
        return joined;
    };
    for (auto& piece : pieces) {
        if (piece.replacement.empty()) {
            if (!piece.heard.empty()) carried.push_back(piece.heard);
            carriedWords += piece.heardWords;
            piece.heard.clear();
            piece.heardWords = 0;
        } else if (!carried.empty() || carriedWords > 0) {
            // The carried text comes from earlier parts, so it goes in front. With replacements
            // "", "x", "" and heard "a", "b", "c", the middle part becomes "a b" here, and the
            // step after the loop makes it "a b c".
            carried.push_back(piece.heard);
            piece.heard = joinedWith(carried);
            piece.heardWords += carriedWords;
            carried.clear();
            carriedWords = 0;
        }
    }
    if (carried.empty() && carriedWords == 0) return;
    // Reached when the last parts are empty. Their text goes behind that of the last part that
    // writes; if no part writes anything, the carried text is dropped and the caller falls back to
    // the segment's own characters.
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        if (piece->replacement.empty()) continue;
        carried.insert(carried.begin(), piece->heard);
        piece->heard = joinedWith(carried);
        piece->heardWords += carriedWords;
        return;
    }
}

void removeMarksOverlapping(WordFixes::Working& working, const HalfOpenRange& range) {
    std::erase_if(working.marks, [&](const WordFixes::Working::Mark& mark) { return mark.range.overlaps(range); });
}

// One part in marking-only mode: nothing when the part does not show its
// piece; the segment unchanged when it already carries its mark.
std::optional<TranscriptSegment> markedPart(WordFixes::Working working, const AcrossPiece& piece,
                                            const std::string& heard, const TranscriptSegment& segment) {
    // Both sides are compared with their white space reduced to single spaces, so different
    // spacing or line breaks do not count as a mismatch.
    if (acrossWordsJoined(acrossUnitsText(working.text, piece.range)) != acrossWordsJoined(piece.replacement))
        return std::nullopt;
    // Only a live correction mark with exactly this range counts as already there. Any other mark
    // that overlaps the range is removed below and replaced.
    const bool marked = std::any_of(working.marks.begin(), working.marks.end(), [&](const auto& mark) {
        return mark.range == piece.range && mark.kind == TranscriptWordFixKind::liveCorrection;
    });
    if (marked) return segment;
    removeMarksOverlapping(working, piece.range);
    if (!piece.replacement.empty()) {
        working.marks.push_back(WordFixes::Working::Mark{piece.range, heard, TranscriptWordFixKind::liveCorrection,
                                                         piece.heardWords, std::nullopt});
        // The new mark was added at the end, so the marks are put back in text order.
        std::stable_sort(working.marks.begin(), working.marks.end(), [](const auto& a, const auto& b) {
            return a.range.lowerBound < b.range.lowerBound;
        });
    }
    return WordFixes::finished(working, segment);
}

TranscriptSegment replacedPart(WordFixes::Working working, const AcrossPiece& piece, const std::string& heard,
                               const TranscriptSegment& segment) {
    // Old marks under the range go first, as they describe characters that are about to be
    // replaced.
    removeMarksOverlapping(working, piece.range);
    const WordFixes::Replacement replacement{piece.range,   piece.replacement, TranscriptWordFixKind::liveCorrection,
                                             heard,         piece.heardWords,  std::nullopt,
                                             std::nullopt};
    return WordFixes::finished(WordFixes::applying({replacement}, working), segment);
}

}  // namespace

std::optional<Transcript> applyingAcrossSegments(const Match& match, std::string_view replacement,
                                                 std::string_view matchedText, std::string_view provenance,
                                                 const Transcript& transcript, bool markingOnly) {
    // A match within one segment is not handled here.
    if (match.parts.size() < 2) return std::nullopt;
    std::vector<std::int64_t> weights;
    for (const auto& part : match.parts) weights.push_back(part.tokenCount);
    const auto replacementPieces = divided(replacement, weights);
    const auto heardPieces = divided(provenance, weights);
    const auto ranges = characterRanges(match, matchedText, transcript);
    // `divided` returns nothing when a token count is below 1, so the size checks also catch bad
    // weights before the pieces are indexed.
    if (!ranges || replacementPieces.size() != match.parts.size() || heardPieces.size() != match.parts.size())
        return std::nullopt;

    std::vector<AcrossPiece> pieces;
    for (std::size_t i = 0; i < match.parts.size(); ++i) {
        const auto& segment = transcript.segments[static_cast<std::size_t>(match.parts[i].segment)];
        pieces.push_back(AcrossPiece{replacementPieces[i], heardPieces[i], (*ranges)[i],
                                     wordsTouched((*ranges)[i], segment)});
    }
    // Must run before any segment changes, because a part's heard text can move to an earlier or a
    // later part.
    carryHeardOfEmptyPieces(pieces);

    // All changes go to this copy; a later part that fails discards the changes already made to
    // earlier ones.
    Transcript result = transcript;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const AcrossPiece& piece = pieces[i];
        TranscriptSegment& segment = result.segments[static_cast<std::size_t>(match.parts[i].segment)];
        const auto working = WordFixes::Working::of(segment, true);
        if (!working || overlapsReviewEdit(piece.range, *working)) return std::nullopt;
        // The heard piece is empty when the provenance had too few words for this part or its text
        // was carried away. The characters now in the range then stand in for it.
        const std::string heard = piece.heard.empty() ? acrossUnitsText(working->text, piece.range) : piece.heard;
        if (markingOnly) {
            auto marked = markedPart(*working, piece, heard, segment);
            if (!marked) return std::nullopt;
            segment = std::move(*marked);
        } else {
            segment = replacedPart(*working, piece, heard, segment);
        }
    }
    return result;
}

std::vector<std::string> divided(std::string_view text, const std::vector<std::int64_t>& weights) {
    if (weights.empty() || std::any_of(weights.begin(), weights.end(), [](std::int64_t w) { return w <= 0; }))
        return {};
    const std::vector<std::string> words = Graphemes::splitAtWhitespace(text);
    // Only words with a token are shared out; the others, such as lone punctuation, just follow
    // along.
    std::vector<std::size_t> counted;  // indices of the words with a token
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!token(words[i]).empty()) counted.push_back(i);
    }
    const auto e = static_cast<std::int64_t>(counted.size());
    const auto k = static_cast<std::int64_t>(weights.size());
    double total = 0;
    for (const auto weight : weights) total += static_cast<double>(weight);

    std::vector<std::string> pieces;
    double running = 0;
    std::int64_t boundary = 0;
    std::size_t start = 0;
    for (std::int64_t i = 0; i < k; ++i) {
        running += static_cast<double>(weights[static_cast<std::size_t>(i)]);
        // Rounds the running share rather than each single share, so errors do not add up. Five
        // words with weights 1 and 2 give a first boundary of round(5 * 1 / 3) = 2, so the pieces
        // hold 2 and 3 words. The last target is `e` itself, which leaves no word over.
        const std::int64_t target =
            i == k - 1 ? e : static_cast<std::int64_t>(std::round(static_cast<double>(e) * running / total));
        std::int64_t reserve = 0;
        // With enough words, each piece takes at least one and leaves one for each piece after it.
        // Three words with weights 5, 1, 1 have a first target of 2, but the reserve of 2 cuts the
        // boundary to 1. With fewer words than weights, some pieces stay empty.
        if (e >= k) {
            boundary += 1;
            reserve = k - 1 - i;
        }
        boundary = std::min(std::max(boundary, target), e - reserve);
        // The piece runs up to the next counted word, so words without a token stay at its end;
        // those at the very start go to the first piece. If no word has a token, the first piece
        // takes the whole text.
        const std::size_t end = boundary >= e ? words.size() : counted[static_cast<std::size_t>(boundary)];
        std::string piece;
        for (std::size_t w = start; w < end; ++w) {
            if (!piece.empty()) piece += ' ';
            piece += words[w];
        }
        pieces.push_back(std::move(piece));
        start = std::max(start, end);
    }
    return pieces;
}

bool overlapsReviewEdit(const HalfOpenRange& range, const WordFixes::Working& working) {
    return std::any_of(working.marks.begin(), working.marks.end(), [&](const WordFixes::Working::Mark& mark) {
        return (mark.kind == TranscriptWordFixKind::reviewEdit || mark.kind == TranscriptWordFixKind::reviewRevert) &&
               mark.range.overlaps(range);
    });
}

std::int64_t wordsTouched(const HalfOpenRange& range, const TranscriptSegment& segment) {
    if (range.isEmpty()) return 0;
    const auto length = static_cast<std::int64_t>(UTF16::units(segment.text).size());
    std::int64_t touched = 0;
    for (const auto& word : WordTiming::effectiveWords(segment)) {
        // Skips words that do not lie inside the text. Comparing with `length - word.utf16Offset`
        // avoids a sum that could overflow: in a text of 10 units, offset 8 with length 3 is
        // skipped because 3 > 2.
        if (word.utf16Offset < 0 || word.utf16Length <= 0 || word.utf16Offset > length ||
            word.utf16Length > length - word.utf16Offset)
            continue;
        if (range.overlaps(HalfOpenRange{word.utf16Offset, word.utf16Offset + word.utf16Length})) ++touched;
    }
    return touched;
}

}  // namespace auren::LiveHints
