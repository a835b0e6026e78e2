/*
 * Turns the engine's segments into filtered word lists, counts and segments cut to their span.
 * textWords() is the common filter: segmentWords() and clipped() both take their timed words from
 * it, and labelWordCount() gets its words for both decodes through segmentWords().
 * withoutSpecialTokens() serves the segments that have no usable timed words, whose plain text
 * then stands in. Nothing is kept between calls, and the input segments are left unchanged.
 */
#include "AurenWhisper/WhisperSegments.hpp"

#include <algorithm>
#include <cctype>

namespace auren::WhisperSegments {

namespace {

// std::isspace is undefined for negative values, which the bytes of non-ASCII UTF-8 text are where
// char is signed.
bool segmentsIsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view segmentsTrimmed(std::string_view text) {
    while (!text.empty() && segmentsIsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && segmentsIsSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool segmentsIsMarker(std::string_view text) {
    const std::string_view trimmed = segmentsTrimmed(text);
    return trimmed.starts_with("<|") && trimmed.ends_with("|>");
}

// Splits at any white space, or at the space character alone, so that a tab or line break stays
// inside its piece. Runs of separators give no empty pieces.
std::vector<std::string> segmentsPieces(std::string_view text, bool anySpace) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : text) {
        if (anySpace ? segmentsIsSpace(c) : c == ' ') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string has unspecified contents, so it is cleared before the next piece
            // is gathered.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

}  // namespace

std::string withoutSpecialTokens(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "<|") == 0) {
            std::size_t j = i + 2;
            while (j < text.size() && text[j] != '|' && text[j] != '>') ++j;
            // The name of a marker ends at its first "|" or ">", and "|>" must stand right there.
            // "<|0.00|> Hi" becomes "Hi", while an unclosed "<|" is copied as ordinary text.
            if (j + 1 < text.size() && text[j] == '|' && text[j + 1] == '>') {
                i = j + 2;
                continue;
            }
        }
        out += text[i];
        ++i;
    }
    return std::string(segmentsTrimmed(out));
}

std::vector<WhisperTimedWord> textWords(const WhisperSegment& segment, std::int32_t specialTokenBegin) {
    std::vector<WhisperTimedWord> words;
    for (const WhisperTimedWord& word : segment.words) {
        const bool hasText = std::any_of(word.tokens.begin(), word.tokens.end(),
                                         [&](std::int32_t token) { return token < specialTokenBegin; });
        if (hasText && !segmentsIsMarker(word.text)) words.push_back(word);
    }
    return words;
}

// Timed words are counted unfiltered here, markers included, so the count can exceed the words
// segmentWords() lists.
std::int64_t wordCount(const WhisperResults& results) {
    std::int64_t count = 0;
    for (const WhisperSegment& segment : results)
        count += !segment.words.empty()
                     ? static_cast<std::int64_t>(segment.words.size())
                     : static_cast<std::int64_t>(segmentsPieces(withoutSpecialTokens(segment.text), false).size());
    return count;
}

std::vector<std::vector<DeepTranscribedWord>> segmentWords(const WhisperResults& results,
                                                           std::int32_t specialTokenBegin) {
    std::vector<std::vector<DeepTranscribedWord>> lists;
    for (const WhisperSegment& segment : results) {
        std::vector<DeepTranscribedWord> list;
        for (const WhisperTimedWord& word : textWords(segment, specialTokenBegin))
            list.push_back({word.text, word.start, word.end, std::nullopt});
        // Also reached when the segment had timed words but the filter took them all. An empty
        // list is still appended, which keeps the lists in step with the segments.
        if (list.empty())
            for (const std::string& piece : segmentsPieces(withoutSpecialTokens(segment.text), true))
                list.push_back({" " + piece, segment.start, segment.end, std::nullopt});
        lists.push_back(std::move(list));
    }
    return lists;
}

std::int64_t labelWordCount(const WhisperResults& results, const WhisperResults& other, std::int32_t specialTokenBegin,
                            const DeepTranscribedLabel::WordSet& promptWords) {
    struct HeardPiece {
        std::string text;
        double start = 0;
        double end = 0;
    };
    // One heard word can normalize to several pieces; each keeps the times of the whole word.
    std::vector<HeardPiece> heard;
    for (const auto& list : segmentWords(other, specialTokenBegin))
        for (const DeepTranscribedWord& word : list)
            for (std::string& piece : segmentsPieces(DeepTranscribedLabel::normalized(word.text), false))
                heard.push_back({std::move(piece), word.start, word.end});
    const DeepTranscribedLabel::Said said = [&](DeepTranscribedLabel::WordSlice words,
                                                DeepTranscribedLabel::Match::Kind kind) {
        const DeepTranscribedLabel::Window window = DeepTranscribedLabel::heardSpan(words, kind);
        DeepTranscribedLabel::WordSet texts;
        // Touching the window is enough: a piece from 1.5 to 2.0 s counts for a window that starts
        // at 2.0 s.
        for (const HeardPiece& piece : heard)
            if (piece.start <= window.to && piece.end >= window.from) texts.insert(piece.text);
        return DeepTranscribedLabel::isHeard(words, kind, texts);
    };
    std::int64_t total = 0;
    for (const auto& list : segmentWords(results, specialTokenBegin))
        total += DeepTranscribedLabel::count(list, promptWords, said).words;
    return total;
}

std::optional<WhisperSegment> clipped(const WhisperSegment& segment, float chunkSeconds,
                                      std::int32_t specialTokenBegin) {
    const float x = chunkSeconds;
    if (segment.words.empty()) {
        // Written as a negated comparison, so a start that is not a number is refused too.
        if (withoutSpecialTokens(segment.text).empty() || !(segment.start < x)) return std::nullopt;
        WhisperSegment result = segment;
        result.start = std::max(segment.start, 0.0F);
        result.end = std::max(result.start, std::min(segment.end, x));
        return result;
    }
    std::vector<WhisperTimedWord> text = textWords(segment, specialTokenBegin);
    // A segment heard from before the end whose own end the engine put past
    // it holds nothing but what the span's samples said: its times ran
    // fast, not its words late. Its words are kept, their times squeezed
    // onto the span (dropping them by their times lost real words at span
    // ends that whisper_full kept).
    const float from = std::max(segment.start, 0.0F);
    const bool squeezed = segment.start < x && segment.end > x && segment.end > from;
    if (squeezed) {
        // With a 30 s span and a segment from 20 to 40 s the scale is 0.5, and a word from 36 to
        // 38 s moves to 28 to 29 s.
        const float scale = (x - from) / (segment.end - from);
        const auto onSpan = [&](float t) { return std::min(x, from + std::max(0.0F, t - from) * scale); };
        for (WhisperTimedWord& word : text) {
            // The end is moved first because the new start is then held to it.
            word.end = onSpan(word.end);
            word.start = std::min(onSpan(word.start), word.end);
        }
    }
    std::vector<WhisperTimedWord> kept;
    for (const WhisperTimedWord& word : text)
        if (squeezed || word.start < x) kept.push_back(word);
    const bool droppedSome = kept.size() < text.size();
    // Once later words were dropped, a last word from 29.8 to 30.4 s in a 30 s span goes with
    // them. Had none been dropped, it would stay and be cut to 30 s below.
    if (droppedSome && !kept.empty() && kept.back().start >= x - 0.25F && kept.back().end > x) kept.pop_back();
    // A segment whose timed words were all markers ends here as well; unlike in segmentWords(),
    // its text is not used instead.
    if (kept.empty()) return std::nullopt;
    for (WhisperTimedWord& word : kept) word.end = std::max(word.start, std::min(word.end, x));
    WhisperSegment result = segment;
    result.start = std::min(kept.front().start, from);
    result.end = std::max(result.start, std::min(kept.back().end, x));
    // The engine's own text stays unless words went. The rebuilt text joins the words without a
    // separator, so it relies on the spaces they carry themselves.
    if (droppedSome) {
        result.text.clear();
        for (const WhisperTimedWord& word : kept) result.text += word.text;
    }
    result.words = std::move(kept);
    return result;
}

}  // namespace auren::WhisperSegments
