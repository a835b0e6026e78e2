/*
 * Turns the chosen units back into transcript segments. segmentsFrom groups the units by the
 * segment they came from, makes a piece of each run of neighbouring words, sorts the pieces by
 * time and only then makes the ids unique, since the order decides which piece keeps its id. A cut
 * piece takes its text from the word offsets, or from the joined words where the offsets do not
 * fit. With movable given, a whole segment is emptied at its source, so its words must not be read
 * afterwards.
 */
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageMerge.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "AurenCore/Base/SideBySide.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageMergeUnits.hpp"

namespace auren::LanguageMerge {

namespace {

struct Piece {
    // The key and the first word's index settle ties in the sort; the key also leads to the
    // language when an id needs a suffix.
    Key key;
    std::size_t first = 0;
    TranscriptSegment segment;
};

// Word offsets count UTF-16 units, not bytes, so lengths added to them must too.
std::size_t mergeUTF16Length(std::string_view text) { return TextOffsets(text).utf16Length().value; }

// Orders segment starts totally: NaN after every number.
bool mergeStartBefore(double a, double b) {
    // With a plain < a NaN would tie with every number, which breaks the strict weak ordering
    // std::sort relies on.
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b;
}

bool mergeStartSame(double a, double b) { return !mergeStartBefore(a, b) && !mergeStartBefore(b, a); }

bool pieceBefore(const Piece& a, const Piece& b) {
    if (!mergeStartSame(a.segment.start, b.segment.start)) return mergeStartBefore(a.segment.start, b.segment.start);
    // A segment without a track sorts as one with an empty name. Candidate, segment and first word
    // settle what is left, so equal starts still come out in a fixed order.
    const std::string& trackA = a.segment.track ? *a.segment.track : std::string();
    const std::string& trackB = b.segment.track ? *b.segment.track : std::string();
    return std::tie(trackA, a.key, a.first) < std::tie(trackB, b.key, b.first);
}

// The fast way of a piece: the UTF-16 range of the segment's text from the
// first word's offset to the next word's, with the words' offsets rebased;
// none when the offsets do not fit the text.
bool slicePieceByOffsets(const TranscriptSegment& segment, std::size_t first, std::size_t end,
                         TranscriptSegment& piece) {
    const std::size_t count = segment.words.size();
    const TextOffsets offsets(segment.text);
    const auto length = static_cast<std::int64_t>(offsets.utf16Length().value);
    // The outer pieces take in any text before the first word and after the last. With words at 0,
    // 5 and 11 of "Oui, merci bien", the middle one is units 5 to 11, "merci ", its offset rebased
    // to 0.
    const std::int64_t lo = first > 0 ? segment.words[first].utf16Offset : 0;
    const std::int64_t hi = end == count ? length : segment.words[end].utf16Offset;
    if (lo < 0 || lo > hi || hi > length) return false;
    const auto from = offsets.utf8(UTF16Offset{static_cast<std::size_t>(lo)});
    const auto to = offsets.utf8(UTF16Offset{static_cast<std::size_t>(hi)});
    if (!from || !to) return false;
    std::int64_t previous = lo;
    for (std::size_t i = first; i < end; ++i) {
        const std::int64_t offset = segment.words[i].utf16Offset;
        // Offsets must not fall and must stay within the range, or the rebased ones could turn
        // negative or pass the end of the text. Nothing is written to the piece until this holds
        // for its words.
        if (offset < previous || offset > hi) return false;
        previous = offset;
    }
    piece.text = UTF8::replacingIllFormed(std::string_view(segment.text).substr(from->value, to->value - from->value));
    piece.words.assign(segment.words.begin() + static_cast<std::ptrdiff_t>(first),
                       segment.words.begin() + static_cast<std::ptrdiff_t>(end));
    for (TimedWord& word : piece.words) word.utf16Offset -= lo;
    return true;
}

// The slow way: the trimmed words joined by single spaces.
void joinPieceWords(const TranscriptSegment& segment, std::size_t first, std::size_t end, TranscriptSegment& piece) {
    piece.text.clear();
    piece.words.clear();
    std::size_t length = 0;
    for (std::size_t i = first; i < end; ++i) {
        TimedWord word = segment.words[i];
        const std::string trimmed = Unicode::trimmedWhitespace(word.text);
        if (!piece.text.empty()) {
            piece.text += ' ';
            ++length;
        }
        const std::size_t wordLength = mergeUTF16Length(trimmed);
        // "oui" and "merci" land at 0 and 4. The length is set anew as well, since trimming may
        // have shortened the word.
        word.utf16Offset = static_cast<std::int64_t>(length);
        word.utf16Length = static_cast<std::int64_t>(wordLength);
        piece.text += trimmed;
        length += wordLength;
        piece.words.push_back(std::move(word));
    }
}

// Step 11: words first ... end - 1 of a segment as a segment of their own.
TranscriptSegment piece(const TranscriptSegment& segment, std::size_t first, std::size_t end,
                        const std::string& language) {
    const std::size_t count = segment.words.size();
    if (first == 0 && end >= count) {
        TranscriptSegment whole = segment;
        whole.language = language;
        return whole;
    }
    TranscriptSegment result;
    result.track = segment.track;
    result.speakerID = segment.speakerID;
    result.language = language;
    result.fixes = segment.fixes;
    result.removed = segment.removed;
    // Cut from word 3, segment "a" gives "a/3"; a cut from word 0 gives "a/0", so the bare id
    // stays with a whole segment.
    result.id = segment.id + "/" + std::to_string(first);
    result.start = first > 0 ? segment.words[first].start : segment.start;
    // A last word that ends before the piece starts gives a piece of no length, not a negative
    // one.
    result.end = std::max(result.start, end == count ? segment.end : segment.words[end - 1].end);
    if (!slicePieceByOffsets(segment, first, end, result)) joinPieceWords(segment, first, end, result);
    return result;
}

}  // namespace

// Step 10: the merged segments from the chosen units.
// A segment kept whole is moved out of `movable` (the very candidates) when
// it is given.
std::vector<TranscriptSegment> segmentsFrom(const std::vector<const Unit*>& chosen,
                                            const std::vector<Candidate>& candidates,
                                            std::vector<Candidate>* movable) {
    // Leaves a moved-from segment behind when movable is given, so it may run only once for a key.
    // The move does not touch the candidate's language.
    const auto wholeSegment = [&](const Key& key) {
        TranscriptSegment segment = movable ? std::move((*movable)[key.candidate].segments[key.segment])
                                            : candidates[key.candidate].segments[key.segment];
        segment.language = candidates[key.candidate].language;
        return segment;
    };
    std::set<Key> whole;
    std::map<Key, std::vector<std::size_t>> words;
    for (const Unit* unit : chosen) {
        const Key key{unit->candidate, unit->segment};
        if (unit->word)
            words[key].push_back(*unit->word);
        else
            whole.insert(key);
    }

    std::vector<Piece> pieces;
    for (const Key& key : whole) pieces.push_back(Piece{key, 0, wholeSegment(key)});
    for (auto& [key, indices] : words) {
        // Runs are found by consecutive numbers, so order matters and a duplicate would split one:
        // 4, 0, 1, 1 becomes 0, 1, 4 and gives the ranges 0 to 1 and 4.
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        const Candidate& candidate = candidates[key.candidate];
        for (std::size_t i = 0; i < indices.size();) {
            std::size_t j = i;
            while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) ++j;
            const TranscriptSegment& segment = candidate.segments[key.segment];
            // Only a run over all words may move the segment; after a partial one, later runs
            // still read its words.
            if (movable && indices[i] == 0 && indices[j] + 1 >= segment.words.size()) {
                pieces.push_back(Piece{key, 0, wholeSegment(key)});  // every word: the segment itself
            } else {
                pieces.push_back(
                    Piece{key, indices[i], piece(segment, indices[i], indices[j] + 1, candidate.language)});
            }
            i = j + 1;
        }
    }
    std::sort(pieces.begin(), pieces.end(), pieceBefore);

    std::set<std::string> used;
    std::vector<TranscriptSegment> segments;
    segments.reserve(pieces.size());
    for (Piece& entry : pieces) {
        // In sorted order the first holder of an id keeps it: with "a" taken, the next from "fr"
        // becomes "a/fr", then "a/fr/2". Suffixed ids are entered in used too, so a later
        // segment's own id cannot clash with them.
        std::string id = entry.segment.id;
        if (used.contains(id)) {
            const std::string withLanguage = id + "/" + candidates[entry.key.candidate].language;
            id = withLanguage;
            for (std::int64_t counter = 2; used.contains(id); ++counter)
                id = withLanguage + "/" + std::to_string(counter);
        }
        used.insert(id);
        entry.segment.id = std::move(id);
        segments.push_back(std::move(entry.segment));
    }
    return segments;
}

}  // namespace auren::LanguageMerge
