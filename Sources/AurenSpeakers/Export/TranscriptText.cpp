/*
 * Gives the text of word spans by cutting it from the segment's own text, which keeps the
 * punctuation and spacing between words. The constructor prepares each segment as UTF-16 units
 * plus its effective words; a query then looks up each span's segment, cuts the range and joins
 * the pieces with single spaces. When the word offsets cannot be used for a cut, the words' own
 * texts are joined instead.
 */
#include "AurenSpeakers/Export/TranscriptText.hpp"

#include <algorithm>
#include <utility>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren {

namespace {

// ASCII is decided here, with space and the range from tab to carriage return; only other
// characters need the Unicode lookup.
bool isTranscriptCutEdgeSpace(char32_t c) {
    if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return Unicode::isWhitespaceOrNewline(c);
}

// The text without white space and line breaks at either end, trimmed in
// place and looking only at the ends (Unicode::trimmedWhitespace reads every
// code point and copies).
std::string trimmedTranscriptCut(std::string text) {
    std::size_t first = 0;
    while (first < text.size()) {
        const Scalars::Scalar scalar = Scalars::at(text, first);
        // A zero length also ends the loop, since the position would otherwise never advance.
        if (scalar.length == 0 || !isTranscriptCutEdgeSpace(scalar.value)) break;
        first += scalar.length;
    }
    std::size_t last = text.size();
    while (last > first) {
        const Scalars::Scalar scalar = Scalars::before(text, last);
        if (scalar.length == 0 || !isTranscriptCutEdgeSpace(scalar.value)) break;
        last -= scalar.length;
    }
    // The end is cut first because erasing the front would shift `last`: for "  ab " first is 2
    // and last is 4, leaving "ab".
    text.erase(last);
    text.erase(0, first);
    return text;
}

}  // namespace

// Word offsets count UTF-16 units, so the text is converted once here and can then be indexed by
// them directly.
TranscriptText::Segment TranscriptText::Segment::of(const TranscriptSegment& segment) {
    return Segment{UTF16::units(segment.text), WordTiming::effectiveWords(segment)};
}

// Whether the offsets of words lo to hi can be used for a cut: none negative, none falling, none
// past the end. Word hi is included because its offset ends the cut. Needs lo to be a valid word
// index, as text() ensures; with no words, size() - 1 would wrap around.
bool TranscriptText::Segment::offsetsFit(std::size_t lo, std::size_t hi) const {
    const auto length = static_cast<std::int64_t>(utf16.size());
    const std::size_t last = std::min(hi, words.size() - 1);
    std::int64_t previous = 0;
    for (std::size_t i = lo; i <= last; ++i) {
        const std::int64_t offset = words[i].utf16Offset;
        if (offset < previous || offset > length) return false;
        if (offset > 0 && offset < length) {
            const auto at = static_cast<std::size_t>(offset);
            // An offset between the two halves of a surrogate pair would cut a character in two.
            if (UTF16::isLeadSurrogate(utf16[at - 1]) && UTF16::isTrailSurrogate(utf16[at])) return false;
        }
        previous = offset;
    }
    return true;
}

std::string TranscriptText::Segment::text(std::int64_t first, std::int64_t end) const {
    const auto count = static_cast<std::int64_t>(words.size());
    const std::int64_t lo = std::max<std::int64_t>(first, 0);
    const std::int64_t hi = std::min(end, count);
    if (lo >= hi) return {};
    const auto loIndex = static_cast<std::size_t>(lo);
    const auto hiIndex = static_cast<std::size_t>(hi);
    if (offsetsFit(loIndex, hiIndex)) {
        // The outer words take the segment's edges with them, and each cut runs up to the next
        // word's start. With "Hi, you." and offsets 0 and 4, words 0 to 1 cut "Hi, ", trimmed to
        // "Hi,", and words 1 to 2 cut "you.".
        const std::size_t from = first <= 0 ? 0 : static_cast<std::size_t>(words[loIndex].utf16Offset);
        const std::size_t to = end < count ? static_cast<std::size_t>(words[hiIndex].utf16Offset) : utf16.size();
        if (from < to) {
            const std::u16string_view units = std::u16string_view(utf16).substr(from, to - from);
            std::string cut = trimmedTranscriptCut(UTF16::decoded(units));
            if (!cut.empty()) return cut;
        }
    }
    // Reached when the offsets do not fit, when they leave an empty range, or when the cut holds
    // only white space.
    std::string joinedWords;
    for (std::size_t i = loIndex; i < hiIndex; ++i) {
        if (i > loIndex) joinedWords += ' ';
        joinedWords += words[i].text;
    }
    return trimmedTranscriptCut(std::move(joinedWords));
}

TranscriptText::TranscriptText(const Transcript& transcript) {
    segments_.reserve(transcript.segments.size());
    for (const auto& segment : transcript.segments) {
        // Looked up first so that a repeated id costs no conversion; the first segment with an id
        // is the one kept.
        if (segments_.find(segment.id) == segments_.end()) segments_.emplace(segment.id, Segment::of(segment));
    }
}

std::string TranscriptText::text(const std::vector<WordSpan>& spans) const {
    std::string joined;
    for (const auto& span : spans) {
        const Segment* found = segment(span.segmentID);
        // Unknown segments and empty pieces are skipped before joining, so they leave no doubled
        // or trailing space.
        if (found == nullptr) continue;
        std::string piece = found->text(span.first, span.end);
        if (piece.empty()) continue;
        if (joined.empty()) {
            joined = std::move(piece);
        } else {
            joined.reserve(joined.size() + 1 + piece.size());
            joined += ' ';
            joined += piece;
        }
    }
    return joined;
}

// Null for an unknown id. The pointer leads into segments_, so it must not outlive this object.
const TranscriptText::Segment* TranscriptText::segment(std::string_view segmentID) const {
    const auto found = segments_.find(std::string(segmentID));
    return found == segments_.end() ? nullptr : &found->second;
}

}  // namespace auren
