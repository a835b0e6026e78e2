// The word edit of one segment and the edit of the heard text behind it; the
// checks and records of TranscriptWordEdit are in TranscriptWordEdit.cpp.
#include <algorithm>
#include <cstddef>
#include <utility>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/PostProcessing/TranscriptWordEdit.hpp"
#include "AurenMeeting/PostProcessing/TranscriptWordFixHeard.hpp"
#include "AurenMeeting/PostProcessing/WordFixes.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::TranscriptWordEdit {

namespace {

const char* const editingUnmatched = "These words cannot be matched to the transcript they were fixed from.";

// For these two kinds baseBounds takes the number of base words from what the fix heard; for the
// other kinds it accepts, that number equals the words the fix covers now.
bool editingIsAutomatic(const TranscriptWordFixKind& kind) {
    return kind == TranscriptWordFixKind::correction || kind == TranscriptWordFixKind::term;
}

// Olderfix when the segment has an automatic fix without a heard word count,
// else the unmatched refusal.
AurenError editingUnmatchedRefusal(const TranscriptSegment& segment) {
    // A segment without fixes is read as one with an empty list, so it gets the unmatched refusal.
    const auto fixes = segment.fixes.value_or(std::vector<TranscriptWordFix>{});
    const bool older = std::any_of(fixes.begin(), fixes.end(), [](const TranscriptWordFix& fix) {
        return editingIsAutomatic(fix.kind) && !fix.heardWords;
    });
    return older ? olderFix() : AurenError::invalidInput(editingUnmatched);
}

// Finds the first segment with the id, or returns null. The pointer leads into the given
// transcript and holds only while its segment list is unchanged. The index is written on a match
// alone and also fits a copy of the transcript, which is how editingBase uses it.
const TranscriptSegment* editingSegment(const Transcript& transcript, std::string_view segmentID,
                                        std::size_t* index = nullptr) {
    for (std::size_t i = 0; i < transcript.segments.size(); ++i) {
        if (transcript.segments[i].id != segmentID) continue;
        if (index) *index = i;
        return &transcript.segments[i];
    }
    return nullptr;
}

}  // namespace

// The list is built on the first call and then kept, so the returned reference stays valid.
// liveCorrection is not in it, although baseBounds can step over such a fix.
const std::vector<TranscriptWordFixKind>& editableKinds() {
    static const std::vector<TranscriptWordFixKind> kinds{TranscriptWordFixKind::correction, TranscriptWordFixKind::term,
                                                         TranscriptWordFixKind::reviewRevert,
                                                         TranscriptWordFixKind::reviewEdit};
    return kinds;
}

bool isEditable(const TranscriptWordFixKind& kind) {
    const auto& kinds = editableKinds();
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Walks the current and the base words in step and notes where each current word begins in the
// base. The extra last entry is the base word count, and -1 marks a position inside a fix, which
// has no exact counterpart. Five current words over four base words, with a fix [1, 3) that heard
// one word, give 0, 1, -1, 2, 3, 4. The result is nullopt as soon as the two lists cannot be
// reconciled.
std::optional<std::vector<std::int64_t>> baseBounds(const std::vector<TranscriptWordFix>& fixes,
                                                    const std::vector<EffectiveWord>& current,
                                                    const std::vector<EffectiveWord>& base,
                                                    std::u16string_view baseText) {
    const auto currentCount = static_cast<std::int64_t>(current.size());
    const auto baseCount = static_cast<std::int64_t>(base.size());
    std::vector<std::int64_t> bounds(current.size() + 1, -1);
    std::vector<TranscriptWordFix> ordered = fixes;
    // The walk only moves forward, so the fixes must come in position order whatever order the
    // segment stores them in.
    std::stable_sort(ordered.begin(), ordered.end(), [](const TranscriptWordFix& a, const TranscriptWordFix& b) {
        return a.first != b.first ? a.first < b.first : a.end < b.end;
    });
    std::int64_t c = 0;
    std::int64_t b = 0;
    // Current words [c, upTo) stand on the next base words one for one.
    const auto matchUpTo = [&](std::int64_t upTo) {
        for (; c < upTo; ++c, ++b) {
            if (b >= baseCount) return false;
            if (current[static_cast<std::size_t>(c)].text != base[static_cast<std::size_t>(b)].text) return false;
            bounds[static_cast<std::size_t>(c)] = b;
        }
        return true;
    };
    for (const auto& fix : ordered) {
        // c stands at the end of the previous fix, so the first test refuses overlapping fixes;
        // the others refuse empty ones and ones past the last word.
        if (fix.first < c || fix.first >= fix.end || fix.end > currentCount) return std::nullopt;
        if (!matchUpTo(fix.first)) return std::nullopt;
        bounds[static_cast<std::size_t>(fix.first)] = b;
        std::int64_t heard = 0;
        if (editingIsAutomatic(fix.kind)) {
            // The count is sought among the base words still left, and the heard words must fit
            // the base at exactly this place. A wrong count would shift the bounds of the words
            // after it.
            const auto count = heardWordCount(fix, baseCount - b);
            if (!count || !heardFits(fix, base, HalfOpenRange{b, b + *count}, baseText)) return std::nullopt;
            heard = *count;
        } else if (fix.kind == TranscriptWordFixKind::reviewRevert || fix.kind == TranscriptWordFixKind::liveCorrection
                   || fix.kind == TranscriptWordFixKind::reviewEdit) {
            heard = fix.end - fix.first;
        } else {
            return std::nullopt;
        }
        if (heard > baseCount - b) return std::nullopt;
        b += heard;
        c = fix.end;
    }
    // The words after the last fix must match too, and both lists must end together: a base word
    // left over means the fixes do not explain the difference.
    if (!matchUpTo(currentCount) || b != baseCount) return std::nullopt;
    bounds.back() = b;
    return bounds;
}

// Repeats an edit of a fixed segment in the transcript it was fixed from. The span counts the
// fixed segment's words, so baseBounds first translates it into positions of the base segment; the
// given base is left untouched and a changed copy is returned.
Transcript editingBase(const Transcript& base, const TranscriptSegment& segment,
                       const std::vector<EffectiveWord>& words, HalfOpenRange span, const std::string& meant,
                       const std::string& heard, std::optional<std::int64_t> heardWords, std::optional<bool> deleted,
                       const std::optional<std::vector<TimedWord>>& newWords, Date now) {
    std::size_t index = 0;
    const TranscriptSegment* original = editingSegment(base, segment.id, &index);
    if (!original) throw editingUnmatchedRefusal(segment);
    const std::vector<EffectiveWord> originalWords = WordTiming::effectiveWords(*original);
    const std::u16string originalText = UTF16::units(original->text);
    const auto bounds = baseBounds(segment.fixes.value_or(std::vector<TranscriptWordFix>{}), words, originalWords,
                                   originalText);
    if (!bounds) throw editingUnmatchedRefusal(segment);
    const auto entries = static_cast<std::int64_t>(bounds->size());
    if (span.lowerBound < 0 || span.lowerBound >= entries || span.upperBound < 0 || span.upperBound >= entries) {
        throw AurenError::invalidInput(editingUnmatched);
    }
    const std::int64_t lo = (*bounds)[static_cast<std::size_t>(span.lowerBound)];
    const std::int64_t hi = (*bounds)[static_cast<std::size_t>(span.upperBound)];
    // An edge inside a fix is -1 here. A lower edge of -1 fails the first test, and an upper one
    // fails the second, since lo is then at least 0.
    if (lo < 0 || lo >= hi || hi > static_cast<std::int64_t>(originalWords.size())) {
        throw AurenError::invalidInput(editingUnmatched);
    }
    auto working = WordFixes::Working::of(*original, true);
    if (!working) throw AurenError::invalidInput(editingUnmatched);
    const HalfOpenRange stretch = extent(HalfOpenRange{lo, hi}, originalWords, originalText);
    if (stretch.isEmpty()) throw AurenError::invalidInput(editingUnmatched);
    // Marks that touch the stretch go before the replacement is applied, so the new reviewEdit
    // takes their place instead of overlapping them.
    std::erase_if(working->marks, [&](const WordFixes::Working::Mark& mark) { return mark.range.overlaps(stretch); });
    const WordFixes::Replacement replacement{stretch, meant, TranscriptWordFixKind::reviewEdit, heard, heardWords,
                                            newWords, deleted};
    const WordFixes::Working applied = WordFixes::applying({replacement}, *working);

    Transcript edited = base;
    edited.id = newUUIDString();
    edited.createdAt = now;
    edited.fixedFrom = std::nullopt;
    // The oldest known starting point is passed on; only a base that names none becomes the
    // starting point itself.
    edited.liveCorrectedFrom = base.liveCorrectedFrom ? base.liveCorrectedFrom : std::optional(base.id);
    edited.segments[index] = WordFixes::finished(applied, *original);
    return edited;
}

}  // namespace auren::TranscriptWordEdit
