// The word edit of one segment and the edit of the heard text behind it; the
// checks and records of TranscriptWordEdit are in TranscriptWordEdit.cpp.
#include <algorithm>
#include <cstddef>
#include <utility>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordFixHeard.hpp"
#include "AurenMeeting/Model/SessionModel/WordFixes.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::TranscriptWordEdit {

namespace {

const char* const editingUnmatched = "These words cannot be matched to the transcript they were fixed from.";
const char* const editingUnrestorable =
    "These words cannot be matched to the transcript they were fixed from, so they cannot be restored.";
const char* const editingNewerKind = "These words were changed by a newer Murmel and cannot be edited here.";

// baseBounds measures these two kinds by their heard words, which may be more or fewer than the
// words now shown. The review and live kinds are measured by their own width instead.
bool editingIsAutomatic(const TranscriptWordFixKind& kind) {
    return kind == TranscriptWordFixKind::correction || kind == TranscriptWordFixKind::term;
}

// Olderfix when the segment has an automatic fix without a heard word count,
// else the unmatched refusal.
AurenError editingUnmatchedRefusal(const TranscriptSegment& segment) {
    const auto fixes = segment.fixes.value_or(std::vector<TranscriptWordFix>{});
    // One such fix anywhere in the segment decides the answer, even if a different fix is what
    // broke the match.
    const bool older = std::any_of(fixes.begin(), fixes.end(), [](const TranscriptWordFix& fix) {
        return editingIsAutomatic(fix.kind) && !fix.heardWords;
    });
    return older ? olderFix() : AurenError::invalidInput(editingUnmatched);
}

// Returns a pointer into the transcript passed in, so it lasts only as long as that transcript and
// its segment list stay as they are. The first segment with the id wins; when none matches, the
// result is null and `index` keeps the value it had.
const TranscriptSegment* editingSegment(const Transcript& transcript, std::string_view segmentID,
                                        std::size_t* index = nullptr) {
    for (std::size_t i = 0; i < transcript.segments.size(); ++i) {
        if (transcript.segments[i].id != segmentID) continue;
        if (index) *index = i;
        return &transcript.segments[i];
    }
    return nullptr;
}


const char* const editingCannotRead = "The transcript the words were fixed from cannot be read.";

// The text of UTF-16 range `range` of `units`.
std::string editingSlice(std::u16string_view units, HalfOpenRange range) {
    // The range must lie inside the units: a lower bound past the end makes substr throw, while a
    // length that runs past the end is cut short.
    return UTF16::decoded(
        units.substr(static_cast<std::size_t>(range.lowerBound), static_cast<std::size_t>(range.count())));
}

// A fix's own heard record: its text and its recorded or counted words.
HeardText editingRecorded(const TranscriptWordFix& fix) {
    const std::u16string heard = UTF16::units(fix.heard);
    // Without a recorded count, the tokens of the heard text stand in for it. Text without a token
    // cannot be a heard form, so it is reported as damage.
    if (!fix.heardWords) {
        const auto count = static_cast<std::int64_t>(WordFixes::tokens(heard).size());
        if (count < 1) throw damagedMarks();
        return HeardText{fix.heard, count};
    }
    // A word takes at least one UTF-16 unit, so a heard text of 2 units cannot hold 3 words; a
    // count outside 1 to the length means the stored mark is damaged.
    if (*fix.heardWords < 1 || *fix.heardWords > static_cast<std::int64_t>(heard.size())) throw damagedMarks();
    return HeardText{fix.heard, *fix.heardWords};
}

// The base segment behind an edited one and its words placed under the current ones.
struct EditingBaseContext {
    // Points into the base transcript and stays null when there is no matching base or it lacks
    // the segment; editingAutomatic then uses the fix's own record.
    const TranscriptSegment* segment = nullptr;
    std::vector<EffectiveWord> words;
    std::u16string units;
    // The result of baseBounds: one entry per current word and one for the end, with -1 at
    // positions inside a fix. Absent when the two segments do not line up.
    std::optional<std::vector<std::int64_t>> bounds;
};

// The heard form of an automatic fix: the base text behind it, else its own record.
HeardText editingAutomatic(const TranscriptWordFix& fix, const EditingBaseContext& context) {
    // The entries number one more than the words, so a fix that ends at the last word still has an
    // entry for its end: with 5 words there are 6 entries, and an end of 5 passes.
    if (context.segment && context.bounds && fix.first >= 0 && fix.end >= fix.first
        && fix.end < static_cast<std::int64_t>(context.bounds->size())) {
        const std::int64_t lo = (*context.bounds)[static_cast<std::size_t>(fix.first)];
        const std::int64_t hi = (*context.bounds)[static_cast<std::size_t>(fix.end)];
        // A bound of -1 is a position inside some fix, which has no base word of its own. That
        // case, like an empty stretch below, falls through to the fix's own record.
        if (lo >= 0 && hi >= 0) {
            const HalfOpenRange stretch = extent(HalfOpenRange{lo, hi}, context.words, context.units);
            if (!stretch.isEmpty()) return HeardText{editingSlice(context.units, stretch), hi - lo};
        }
    }
    return editingRecorded(fix);
}

// A copy of `segment` with its words removed into `record`.
TranscriptSegment editingRemoved(const TranscriptSegment& segment, TranscriptRemovedWords record) {
    // The segment keeps its id and its place in the list, so a later restore can find it by id;
    // only the words move into the record.
    TranscriptSegment removed = segment;
    removed.text.clear();
    removed.words.clear();
    removed.fixes = std::nullopt;
    removed.removed = std::move(record);
    return removed;
}

// A new revision of `transcript` made now: a new id and creation time.
Transcript editingRevision(const Transcript& transcript, Date now) {
    Transcript revision = transcript;
    revision.id = newUUIDString();
    revision.createdAt = now;
    return revision;
}

// The new revision of a base: fixed from nothing, live-corrected from where the old one was, or from it.
Transcript editingBaseRevision(const Transcript& base, Date now) {
    Transcript revision = editingRevision(base, now);
    revision.fixedFrom = std::nullopt;
    // The link leads to the first revision of the chain, not the previous one: if B was corrected
    // from A, a revision made from B also names A. The other revisions made here follow the same
    // rule.
    revision.liveCorrectedFrom = base.liveCorrectedFrom ? base.liveCorrectedFrom : std::optional(base.id);
    return revision;
}

// The base a fixed revision was fixed from, or the refusal that it cannot be read.
const Transcript& editingCheckedBase(const Transcript& current, const std::optional<Transcript>& base) {
    // `current.fixedFrom` is read without a test, so callers must check that it is set. The
    // returned reference points into `base` and must not outlive it.
    if (!base || base->id != *current.fixedFrom) throw AurenError::invalidInput(editingCannotRead);
    return *base;
}

std::vector<TranscriptWordFix> editingFixes(const TranscriptSegment& segment) {
    return segment.fixes.value_or(std::vector<TranscriptWordFix>{});
}


const char* const editingNoLonger = "Those words are no longer in the transcript; reload and try again.";
const char* const editingOneTurn =
    "Only words shown in one turn can be edited together; some of these are hidden (echo) or in another turn.";
const char* const editingDeleteAlone =
    "These words can be deleted only with a word beside them in the same turn, or with every word of their "
    "segment; change them instead.";

// A range of word positions widened until no fix crosses its ends.
HalfOpenRange editingClosed(HalfOpenRange span, const std::vector<TranscriptWordFix>& fixes) {
    // One pass is not enough when fixes overlap each other. With span 4..<5 and fixes 1..<3 and
    // 2..<5, the first pass skips 1..<3 and widens to 2..<5; the second then meets 1..<3 and
    // widens to 1..<5. The ends only move outward, to ends of fixes, so the loop stops.
    for (bool widened = true; widened;) {
        widened = false;
        for (const auto& fix : fixes) {
            // Both ranges are half open, so a fix that only touches the span, such as 1..<3 beside
            // 3..<4, does not widen it.
            if (!(fix.first < span.upperBound && span.lowerBound < fix.end)) continue;
            if (fix.first < span.lowerBound) span.lowerBound = fix.first, widened = true;
            if (fix.end > span.upperBound) span.upperBound = fix.end, widened = true;
        }
    }
    return span;
}

// editingOverlapping refuses a span that touches a live correction, so a deletion uses this to
// choose a neighbour that avoids one.
bool editingTouchesLive(HalfOpenRange span, const std::vector<TranscriptWordFix>& fixes) {
    return std::any_of(fixes.begin(), fixes.end(), [&](const TranscriptWordFix& fix) {
        return fix.kind == TranscriptWordFixKind::liveCorrection && fix.first < span.upperBound
               && span.lowerBound < fix.end;
    });
}

bool editingAllEditable(HalfOpenRange span, const EditableWord& editable) {
    for (std::int64_t p = span.lowerBound; p < span.upperBound; ++p) {
        if (!editable(p)) return false;
    }
    return true;
}

// The words a deletion of first..<end rewrites: the deleted ones with a neighbour of the same turn.
HalfOpenRange editingDeletionSpan(std::int64_t first, std::int64_t end, std::int64_t count,
                                  const std::vector<TranscriptWordFix>& fixes, const EditableWord& editable) {
    // A deletion is stored as a rewrite that leaves the neighbour's text standing, because a
    // rewrite to empty text is not applied. Deleting word 2 of 5 tries 2..<4 and 1..<3; if word 3
    // belongs to a fix over 3..<5, the first choice grows to 2..<5.
    std::optional<HalfOpenRange> after, before;
    if (end < count && editable(end)) after = editingClosed(HalfOpenRange{first, end + 1}, fixes);
    if (first > 0 && editable(first - 1)) before = editingClosed(HalfOpenRange{first - 1, end}, fixes);
    if (!after && !before) throw AurenError::invalidInput(editingDeleteAlone);
    // Closing over a fix can pull in words that are hidden or in another turn, or run past the
    // segment, so the widened span is tested again and not just the neighbour.
    const auto valid = [&](const std::optional<HalfOpenRange>& span) {
        return span && span->lowerBound >= 0 && span->upperBound <= count && editingAllEditable(*span, editable);
    };
    const bool afterValid = valid(after);
    if (afterValid && !editingTouchesLive(*after, fixes)) return *after;
    // The word after is preferred, then the word before. If each usable side touches a live
    // correction, one is still returned, so that editingOverlapping gives the live-correction
    // refusal and not the one about turns.
    if (valid(before) && (!editingTouchesLive(*before, fixes) || !afterValid)) return *before;
    if (afterValid) return *after;
    throw AurenError::invalidInput(editingOneTurn);
}

// The fixes over the span, in stored order, refused when one was corrected
// live or has a kind this version does not know.
std::vector<TranscriptWordFix> editingOverlapping(HalfOpenRange span, const std::vector<TranscriptWordFix>& fixes) {
    std::vector<TranscriptWordFix> overlapping;
    for (const auto& fix : fixes) {
        if (fix.first < span.upperBound && span.lowerBound < fix.end) overlapping.push_back(fix);
    }
    // Live corrections are looked for first, over all the fixes, because that kind is not editable
    // either and the next loop would refuse it with the message about a newer version.
    for (const auto& fix : overlapping) {
        if (fix.kind == TranscriptWordFixKind::liveCorrection) throw liveCorrected();
    }
    for (const auto& fix : overlapping) {
        if (!isEditable(fix.kind)) throw AurenError::invalidInput(editingNewerKind);
    }
    return overlapping;
}

// The timed words of the edited segment inside the new text, counted from its start.
std::optional<std::vector<TimedWord>> editingNewWords(const TranscriptSegment& segment, std::int64_t start,
                                                      std::int64_t length) {
    const auto textLength = static_cast<std::int64_t>(UTF16::units(segment.text).size());
    std::vector<TimedWord> inside;
    for (const auto& word : segment.words) {
        // Only words wholly inside the new text are kept. With start 10 and length 5, a word at 12
        // of length 3 ends at 15 and is kept at offset 2; a word at 14 of length 2 ends at 16 and
        // is left out.
        if (word.utf16Offset < start || word.utf16Length < 0) continue;
        if (word.utf16Offset + word.utf16Length > std::min(textLength, start + length)) continue;
        TimedWord moved = word;
        moved.utf16Offset -= start;
        inside.push_back(std::move(moved));
    }
    // No word inside is reported as absent, not as an empty list.
    if (inside.empty()) return std::nullopt;
    return inside;
}

// What an edit rewrote: in words, the whole stretch `span` and the requested
// words within it, with the segment's word counts before and after; in the
// text `units`, the whole stretch and the requested one.
struct EditingStretch {
    // Word ranges count positions before the edit, and `units` is the text before the edit too. It
    // is a view, so the caller's string must outlive this struct.
    HalfOpenRange span;
    HalfOpenRange requested;
    std::int64_t oldCount = 0;
    std::int64_t newCount = 0;
    std::u16string_view units;
    HalfOpenRange whole;
    HalfOpenRange requestedText;
};

// How the edit shifts word positions: the whole rewritten stretch, and, when
// the words taken along are whole tokens on both sides, the requested words alone.
std::pair<ReviewWordMove, ReviewWordMove> editingMoves(const std::string& segmentID, const EditingStretch& stretch) {
    const HalfOpenRange span = stretch.span;
    const HalfOpenRange requested = stretch.requested;
    const std::int64_t oldCount = stretch.oldCount;
    const std::int64_t newCount = stretch.newCount;
    const std::u16string_view units = stretch.units;
    const HalfOpenRange whole = stretch.whole;
    const HalfOpenRange requestedText = stretch.requestedText;
    // Words outside the span are taken as unchanged, so the difference in counts belongs to the
    // span. With 10 words before, 9 after and span 3..<6, the rewritten stretch has 9 - (10 - 3) =
    // 2 words and 3..<6 becomes 3..<5.
    const std::int64_t rewritten = newCount - (oldCount - span.count());
    const ReviewWordMove labels{segmentID, span,
                                HalfOpenRange{span.lowerBound, span.lowerBound + std::max<std::int64_t>(rewritten, 0)}};
    // The words taken along before and after the requested ones should survive the edit, so they
    // are subtracted. Continuing the example with 4..<5 requested, lead and trail are 1 each, 2 -
    // 1 - 1 = 0 words remain, and 4..<5 becomes 4..<4.
    const std::int64_t lead = requested.lowerBound - span.lowerBound;
    const std::int64_t trail = span.upperBound - requested.upperBound;
    const std::int64_t requestedNew = rewritten - lead - trail;
    const auto tokenCount = [&](std::int64_t from, std::int64_t to) {
        const auto length = static_cast<std::size_t>(std::max<std::int64_t>(to - from, 0));
        const auto between = units.substr(static_cast<std::size_t>(from), length);
        return static_cast<std::int64_t>(WordFixes::tokens(between).size());
    };
    // The narrow move holds only if the text on each side splits into as many tokens as there are
    // words taken along. If not, a position beside the requested words could shift wrongly, and
    // the whole stretch is used for both moves.
    if (requestedNew >= 0 && tokenCount(whole.lowerBound, requestedText.lowerBound) == lead
        && tokenCount(requestedText.upperBound, whole.upperBound) == trail) {
        return {ReviewWordMove{segmentID, requested,
                               HalfOpenRange{requested.lowerBound, requested.lowerBound + requestedNew}},
                labels};
    }
    return {labels, labels};
}

}  // namespace

// Kinds left out of this list, live corrections among them, make an edit that touches them be
// refused.
const std::vector<TranscriptWordFixKind>& editableKinds() {
    static const std::vector<TranscriptWordFixKind> kinds{
        TranscriptWordFixKind::correction, TranscriptWordFixKind::term, TranscriptWordFixKind::reviewRevert,
        TranscriptWordFixKind::reviewEdit};
    return kinds;
}

bool isEditable(const TranscriptWordFixKind& kind) {
    const auto& kinds = editableKinds();
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Walks both word lists together and gives, for each current word, the base word where it starts.
// Base "we met an a today" and current "we met Anna today", with a fix over 2..<3 that heard two
// words, give 0, 1, 2, 4, 5: "today" is word 3 now and word 4 in the base, and the last entry is
// the base count. Any mismatch gives no result, never a partial one.
std::optional<std::vector<std::int64_t>> baseBounds(const std::vector<TranscriptWordFix>& fixes,
                                                    const std::vector<EffectiveWord>& current,
                                                    const std::vector<EffectiveWord>& base,
                                                    std::u16string_view baseText) {
    const auto currentCount = static_cast<std::int64_t>(current.size());
    const auto baseCount = static_cast<std::int64_t>(base.size());
    std::vector<std::int64_t> bounds(current.size() + 1, -1);
    std::vector<TranscriptWordFix> ordered = fixes;
    // The walk only moves forward, so the fixes must come in order of position whatever order they
    // are stored in.
    std::stable_sort(ordered.begin(), ordered.end(), [](const TranscriptWordFix& a, const TranscriptWordFix& b) {
        return a.first != b.first ? a.first < b.first : a.end < b.end;
    });
    std::int64_t c = 0;
    std::int64_t b = 0;
    // Current words [c, upTo) stand on the next base words one for one.
    const auto matchUpTo = [&](std::int64_t upTo) {
        for (; c < upTo; ++c, ++b) {
            if (b >= baseCount) return false;
            // Words outside the fixes must be equal to the letter; a single difference means the
            // base does not belong to this segment as marked, and the whole match fails.
            if (current[static_cast<std::size_t>(c)].text != base[static_cast<std::size_t>(b)].text) return false;
            bounds[static_cast<std::size_t>(c)] = b;
        }
        return true;
    };
    for (const auto& fix : ordered) {
        // Rejects a fix that overlaps the one before it, is empty or runs past the words. As `c`
        // starts at 0, this also catches a negative start.
        if (fix.first < c || fix.first >= fix.end || fix.end > currentCount) return std::nullopt;
        if (!matchUpTo(fix.first)) return std::nullopt;
        // Only the first word of a fix gets a bound; its later words keep -1, because there is no
        // one-for-one partner for them within the base.
        bounds[static_cast<std::size_t>(fix.first)] = b;
        std::int64_t heard = 0;
        if (editingIsAutomatic(fix.kind)) {
            // The heard words may differ in number from the shown ones, so the count comes from
            // the fix and must also fit the base text at this very place.
            const auto count = heardWordCount(fix, baseCount - b);
            if (!count || !heardFits(fix, base, HalfOpenRange{b, b + *count}, baseText)) return std::nullopt;
            heard = *count;
        } else if (fix.kind == TranscriptWordFixKind::reviewRevert || fix.kind == TranscriptWordFixKind::liveCorrection
                   || fix.kind == TranscriptWordFixKind::reviewEdit) {
            // editingBase writes review edits into the base as well, so both sides have the same
            // number of words here. The text of these words is not compared.
            heard = fix.end - fix.first;
        } else {
            // How many base words an unknown kind covers cannot be told, so nothing after it could
            // be placed.
            return std::nullopt;
        }
        if (heard > baseCount - b) return std::nullopt;
        b += heard;
        c = fix.end;
    }
    // Both lists must be used up together; base words left over at the end fail the match just as
    // missing ones do.
    if (!matchUpTo(currentCount) || b != baseCount) return std::nullopt;
    bounds.back() = b;
    return bounds;
}

// Makes the same edit in the base as in the fixed revision. Without it the next baseBounds would
// find the old number of words under the new review edit and the two would no longer line up. The
// base passed in is not changed; the caller must point the fixed revision at the new id.
Transcript editingBase(const Transcript& base, const TranscriptSegment& segment,
                       const std::vector<EffectiveWord>& words, const BaseEdit& edit) {
    const HalfOpenRange span = edit.span;
    const std::string& meant = edit.meant;
    const std::string& heard = edit.heard;
    const std::optional<std::int64_t> heardWords = edit.heardWords;
    const std::optional<bool> deleted = edit.deleted;
    const std::optional<std::vector<TimedWord>>& newWords = edit.newWords;
    const Date now = edit.now;
    std::size_t index = 0;
    const TranscriptSegment* original = editingSegment(base, segment.id, &index);
    if (!original) throw editingUnmatchedRefusal(segment);
    const std::vector<EffectiveWord> originalWords = WordTiming::effectiveWords(*original);
    const std::u16string originalText = UTF16::units(original->text);
    const auto bounds = baseBounds(segment.fixes.value_or(std::vector<TranscriptWordFix>{}), words, originalWords,
                                   originalText);
    if (!bounds) throw editingUnmatchedRefusal(segment);
    const auto entries = static_cast<std::int64_t>(bounds->size());
    // An upper bound equal to the word count is allowed, since the last entry stands for the end.
    if (span.lowerBound < 0 || span.lowerBound >= entries || span.upperBound < 0 || span.upperBound >= entries) {
        throw AurenError::invalidInput(editingUnmatched);
    }
    const std::int64_t lo = (*bounds)[static_cast<std::size_t>(span.lowerBound)];
    const std::int64_t hi = (*bounds)[static_cast<std::size_t>(span.upperBound)];
    // An end inside a fix has bound -1 and is refused here, so the caller has to widen the span
    // over its fixes first. In the example at baseBounds, span 2..<3 becomes base words 2..<4, and
    // both heard words are replaced.
    if (lo < 0 || lo >= hi || hi > static_cast<std::int64_t>(originalWords.size())) {
        throw AurenError::invalidInput(editingUnmatched);
    }
    auto working = WordFixes::Working::of(*original, true);
    if (!working) throw AurenError::invalidInput(editingUnmatched);
    const HalfOpenRange stretch = extent(HalfOpenRange{lo, hi}, originalWords, originalText);
    if (stretch.isEmpty()) throw AurenError::invalidInput(editingUnmatched);
    // Marks under the stretch would describe text that is about to go; the replacement brings its
    // own mark and the heard text for all of it.
    std::erase_if(working->marks, [&](const WordFixes::Working::Mark& mark) { return mark.range.overlaps(stretch); });
    // The timed words come from the fixed revision's edited segment, with offsets counted from the
    // start of the new text, so the same timing can be placed in a base whose text starts
    // elsewhere.
    const WordFixes::Replacement replacement{stretch, meant, TranscriptWordFixKind::reviewEdit, heard, heardWords,
                                            newWords, deleted};
    const WordFixes::Working applied = WordFixes::applying({replacement}, *working);

    Transcript edited = base;
    edited.id = newUUIDString();
    edited.createdAt = now;
    edited.fixedFrom = std::nullopt;
    edited.liveCorrectedFrom = base.liveCorrectedFrom ? base.liveCorrectedFrom : std::optional(base.id);
    edited.segments[index] = WordFixes::finished(applied, *original);
    return edited;
}

// Goes through the span piece by piece, each piece being one fix or a run of words without a fix,
// and joins their heard forms. The span should already be widened over its fixes: a fix that
// starts before it is not found at any position, and its words would be taken as heard.
HeardText heardText(const TranscriptSegment& segment, HalfOpenRange span, const Transcript& current,
                    const std::optional<Transcript>& base) {
    const std::vector<EffectiveWord> words = WordTiming::effectiveWords(segment);
    const std::u16string units = UTF16::units(segment.text);
    const std::vector<TranscriptWordFix> fixes = editingFixes(segment);
    std::vector<TranscriptWordFix> overlapping;
    for (const auto& fix : fixes) {
        if (fix.first < span.upperBound && span.lowerBound < fix.end) overlapping.push_back(fix);
    }
    EditingBaseContext context;
    // A base with another id would put the words on the wrong text, so it is ignored and the
    // fixes' own records are used.
    if (base && current.fixedFrom && *current.fixedFrom == base->id) {
        context.segment = editingSegment(*base, segment.id);
        if (context.segment) {
            context.words = WordTiming::effectiveWords(*context.segment);
            context.units = UTF16::units(context.segment->text);
            context.bounds = baseBounds(fixes, words, context.words, context.units);
        }
    }
    std::string text;
    std::int64_t count = 0;
    std::optional<HalfOpenRange> previous;
    for (std::int64_t p = span.lowerBound; p < span.upperBound;) {
        const auto starting = std::find_if(overlapping.begin(), overlapping.end(),
                                           [&](const TranscriptWordFix& fix) { return fix.first == p; });
        std::int64_t end = span.upperBound;
        HeardText piece;
        if (starting != overlapping.end()) {
            end = starting->end;
            if (starting->kind == TranscriptWordFixKind::reviewRevert) {
                // A reverted fix already shows the heard words, so the current text is the answer.
                piece = HeardText{editingSlice(units, extent(HalfOpenRange{p, end}, words, units)), end - p};
            } else if (editingIsAutomatic(starting->kind)) {
                piece = editingAutomatic(*starting, context);
            } else {
                // An earlier review edit keeps what it recorded: if "an a" was edited to "Anna"
                // and is now edited to "Hannah", the heard text stays "an a" and does not become
                // "Anna".
                piece = editingRecorded(*starting);
            }
        } else {
            // A run without fixes ends where the next fix starts, wherever that fix stands in the
            // list.
            for (const auto& fix : overlapping) {
                if (fix.first > p) end = std::min(end, fix.first);
            }
            piece = HeardText{editingSlice(units, extent(HalfOpenRange{p, end}, words, units)), end - p};
        }
        // A fix that ends at or before its start would keep `p` from moving forward, and the loop
        // would not end.
        if (end <= p) throw damagedMarks();
        const HalfOpenRange range = extent(HalfOpenRange{p, end}, words, units);
        if (previous) {
            // The pieces carry no text between them, so the current text in the gap is used. If
            // the ranges are out of order there is no gap to copy, and one space keeps the pieces
            // apart.
            text += range.lowerBound >= previous->upperBound
                        ? editingSlice(units, HalfOpenRange{previous->upperBound, range.lowerBound})
                        : std::string(" ");
        }
        text += piece.text;
        count += piece.words;
        previous = range;
        p = end;
    }
    const std::string heard = Unicode::trimmedWhitespace(text);
    if (heard.empty() || count < 1) throw damagedMarks();
    return HeardText{heard, count};
}

// Takes all words out of a segment, and out of its base segment when there is a base, but keeps
// them in a record for restoringRemoved. All refusals come before anything is returned, and the
// transcripts passed in stay unchanged.
Result removingSegment(std::size_t index, const Transcript& current, const std::optional<Transcript>& base,
                       Date now) {
    const TranscriptSegment& segment = current.segments.at(index);
    const std::vector<TranscriptWordFix> fixes = editingFixes(segment);
    for (const auto& fix : fixes) {
        if (fix.kind == TranscriptWordFixKind::liveCorrection) throw liveCorrected();
    }
    for (const auto& fix : fixes) {
        if (!isEditable(fix.kind)) throw AurenError::invalidInput(editingNewerKind);
    }
    const std::vector<EffectiveWord> words = WordTiming::effectiveWords(segment);
    const auto n = static_cast<std::int64_t>(words.size());
    const std::string shown = shownText(segment, 0, n).value_or("");
    Transcript revision = editingRevision(current, now);
    std::optional<Transcript> newBase;
    TranscriptRemovedWords record{segment.text, segment.words, segment.fixes, std::nullopt};
    if (!current.fixedFrom) {
        revision.liveCorrectedFrom = current.liveCorrectedFrom ? current.liveCorrectedFrom : std::optional(current.id);
    } else {
        const Transcript& checked = editingCheckedBase(current, base);
        std::size_t baseIndex = 0;
        const TranscriptSegment* original = editingSegment(checked, segment.id, &baseIndex);
        // If the base segment is already removed while this one still has words, the two are out
        // of step and the removal is refused.
        if (!original || original->removed) throw AurenError::invalidInput(editingUnmatched);
        const std::vector<EffectiveWord> originalWords = WordTiming::effectiveWords(*original);
        if (originalWords.empty()) throw AurenError::invalidInput(editingUnmatched);
        // The bounds themselves are not needed. The check makes sure the two forms line up now,
        // because restoringRemoved asks for the same match before it brings them back.
        if (!baseBounds(fixes, words, originalWords, UTF16::units(original->text))) {
            throw editingUnmatchedRefusal(segment);
        }
        // Both revisions get this same record, with the base form of the words first and the fixed
        // revision's form behind it.
        record = TranscriptRemovedWords{original->text, original->words, original->fixes,
                                        TranscriptSegmentWords{segment.text, segment.words, segment.fixes}};
        newBase = editingBaseRevision(checked, now);
        // The base takes a copy here; the fixed revision moves the record away below, so this
        // order must stay.
        newBase->segments[baseIndex] = editingRemoved(*original, record);
        revision.fixedFrom = newBase->id;
        revision.liveCorrectedFrom = newBase->liveCorrectedFrom;
    }
    revision.segments[index] = editingRemoved(segment, std::move(record));
    // A segment of 7 words moves from 0..<7 to 0..<0, so no position in it remains.
    const ReviewWordMove move{segment.id, HalfOpenRange{0, n}, HalfOpenRange{0, 0}};
    return Result{std::move(revision), std::move(newBase), cleaned(shown), "", shown, true, std::nullopt,
                  std::nullopt, move, move, true};
}

// The reverse of removingSegment: brings back the fixed revision's words and the base's words
// together, and only if they line up.
Result restoringRemoved(std::size_t index, const Transcript& current, const std::optional<Transcript>& base,
                        Date now) {
    const TranscriptSegment& segment = current.segments.at(index);
    if (!segment.removed) throw AurenError::invalidInput("Those words are no longer deleted; reload and try again.");
    const bool fixedRevision = current.fixedFrom.has_value();
    const auto trusted = [](const TranscriptSegment& restored) {
        return !WordTiming::effectiveWords(restored).empty() && !isDamaged(restored);
    };
    TranscriptSegment restored = restoringWords(segment, fixedRevision);
    if (!trusted(restored)) throw damagedMarks();
    Transcript revision = editingRevision(current, now);
    std::optional<Transcript> newBase;
    if (!fixedRevision) {
        revision.liveCorrectedFrom = current.liveCorrectedFrom ? current.liveCorrectedFrom : std::optional(current.id);
    } else {
        const Transcript& checked = editingCheckedBase(current, base);
        std::size_t baseIndex = 0;
        const TranscriptSegment* original = editingSegment(checked, segment.id, &baseIndex);
        // Both sides were removed together, so a base segment that still has its words is not the
        // partner of this one.
        if (!original || !original->removed) throw AurenError::invalidInput(editingUnrestorable);
        const TranscriptSegment heard = restoringWords(*original, false);
        if (!trusted(heard)) throw damagedMarks();
        const std::vector<EffectiveWord> heardWords = WordTiming::effectiveWords(heard);
        const std::u16string heardUnits = UTF16::units(heard.text);
        const auto corresponds = [&](const TranscriptSegment& candidate) {
            return baseBounds(editingFixes(candidate), WordTiming::effectiveWords(candidate), heardWords, heardUnits)
                .has_value();
        };
        // When the fixed form does not line up with the base words, the form restoringWords gives
        // without the fixed revision's words is tried. The restore is refused only if that fails
        // as well.
        if (!corresponds(restored)) {
            TranscriptSegment asHeard = restoringWords(segment, false);
            if (!trusted(asHeard) || !corresponds(asHeard)) throw AurenError::invalidInput(editingUnrestorable);
            restored = std::move(asHeard);
        }
        newBase = editingBaseRevision(checked, now);
        newBase->segments[baseIndex] = heard;
        revision.fixedFrom = newBase->id;
        revision.liveCorrectedFrom = newBase->liveCorrectedFrom;
    }
    // The count and the text are read here because the next step moves the segment into the
    // revision.
    const auto m = static_cast<std::int64_t>(WordTiming::effectiveWordCount(restored));
    const std::string text = shownText(restored, 0, m).value_or("");
    revision.segments[index] = std::move(restored);
    const ReviewWordMove move{segment.id, HalfOpenRange{0, 0}, HalfOpenRange{0, m}};
    return Result{std::move(revision), std::move(newBase), "", cleaned(text), "", false, std::nullopt,
                  std::nullopt, move, move, false};
}

std::optional<Result> editing(const Request& request, const Transcript& transcript,
                              const std::optional<Transcript>& base, Date now) {
    return editing(request, transcript, base, [](std::int64_t) { return true; }, now);
}

std::optional<Result> editing(const Request& request, const Transcript& transcript,
                              const std::optional<Transcript>& base, const EditableWord& givenEditable, Date now) {
    // An unset test counts every word as editable, the same as the overload without one.
    const EditableWord editable = givenEditable ? givenEditable : EditableWord([](std::int64_t) { return true; });
    // Text that is only whitespace becomes empty in the verbatim case and is then treated as a
    // deletion.
    const std::string typed = request.verbatim ? Unicode::trimmedWhitespace(request.text) : cleaned(request.text);
    if (auto refusal = structureRefusal(request.segmentID, transcript, base)) throw *refusal;
    std::size_t index = 0;
    const TranscriptSegment* found = editingSegment(transcript, request.segmentID, &index);
    if (!found) throw AurenError::invalidInput(editingNoLonger);
    const TranscriptSegment& segment = *found;
    // Has to come before the range check: a removed segment has no words, so no requested range
    // could pass it.
    if (request.restoresRemoved) return restoringRemoved(index, transcript, base, now);
    const std::vector<EffectiveWord> words = WordTiming::effectiveWords(segment);
    const auto count = static_cast<std::int64_t>(words.size());
    const HalfOpenRange requested{request.first, request.end};
    if (request.first < 0 || request.first >= request.end || request.end > count) {
        throw AurenError::invalidInput(editingNoLonger);
    }
    const auto allEditable = [&](HalfOpenRange span) { return editingAllEditable(span, editable); };
    if (!allEditable(requested)) throw AurenError::invalidInput(editingOneTurn);
    // With every word deleted there is no neighbour to carry the deletion, so the segment is
    // emptied as a whole. The check above still applies: one hidden word in the segment prevents
    // this.
    if (typed.empty() && request.first == 0 && request.end == count) {
        return removingSegment(index, transcript, base, now);
    }
    auto working = WordFixes::Working::of(segment, true);
    if (!working) throw damagedMarks();
    const std::vector<TranscriptWordFix> fixes = editingFixes(segment);
    HalfOpenRange span = typed.empty() ? editingDeletionSpan(request.first, request.end, count, fixes, editable)
                                       : requested;
    span = editingClosed(span, fixes);
    // Widening can reach words the caller did not ask for, so the range and the editable test are
    // applied again to the final span.
    if (span.lowerBound < 0 || span.upperBound > count || !allEditable(span)) {
        throw AurenError::invalidInput(editingOneTurn);
    }
    const std::vector<TranscriptWordFix> overlapping = editingOverlapping(span, fixes);
    const std::u16string units = UTF16::units(segment.text);
    const HalfOpenRange whole = extent(span, words, units);
    const HalfOpenRange requestedText = extent(requested, words, units);
    // The requested text must lie within the whole stretch, or the slices below would have
    // negative lengths.
    if (whole.lowerBound < 0 || whole.upperBound > static_cast<std::int64_t>(units.size())
        || requestedText.lowerBound < whole.lowerBound || requestedText.upperBound > whole.upperBound) {
        throw damagedMarks();
    }
    // Puts the words taken along back around the typed text. Deleting "um" from "um Anna" joins
    // nothing, one space and " Anna", and trimming leaves "Anna"; the space keeps words on both
    // sides of a deletion apart.
    const std::string joined = editingSlice(units, HalfOpenRange{whole.lowerBound, requestedText.lowerBound})
                               + (typed.empty() ? std::string(" ") : typed)
                               + editingSlice(units, HalfOpenRange{requestedText.upperBound, whole.upperBound});
    const std::string meant = request.verbatim ? Unicode::trimmedWhitespace(joined) : cleaned(joined);
    const std::string shown = editingSlice(units, whole);
    // No result means there is nothing to change, which is not an error. A verbatim request
    // compares the exact text; otherwise a difference that `cleaned` removes does not count as an
    // edit.
    if (meant.empty() || meant == (request.verbatim ? shown : cleaned(shown))) return std::nullopt;
    const HeardText heard = heardText(segment, span, transcript, base);
    const bool heldDeletion = std::any_of(overlapping.begin(), overlapping.end(), [](const TranscriptWordFix& fix) {
        return fix.kind == TranscriptWordFixKind::reviewEdit && fix.deleted == true;
    });
    // A new edit over an earlier deletion keeps the deletion flag, since the heard text still
    // includes the words deleted then. Otherwise the flag is left absent, not set to false.
    const std::optional<bool> deleted = typed.empty() || heldDeletion ? std::optional(true) : std::nullopt;
    std::erase_if(working->marks, [&](const WordFixes::Working::Mark& mark) { return mark.range.overlaps(whole); });
    const WordFixes::Replacement replacement{whole, meant, TranscriptWordFixKind::reviewEdit, heard.text, heard.words,
                                            std::nullopt, deleted};
    const WordFixes::Working applied = WordFixes::applying({replacement}, *working);
    // A second test for no change, now on the marks as well as the text, so that no new revision
    // is made for an edit that leaves both as they were.
    if (applied.text == working->text && applied.marks == working->marks) return std::nullopt;
    Transcript revision = editingRevision(transcript, now);
    revision.segments[index] = WordFixes::finished(applied, segment);
    // Refers into `revision`, so it must not be used once the revision is moved into the result.
    const TranscriptSegment& edited = revision.segments[index];
    const auto newCount = static_cast<std::int64_t>(WordTiming::effectiveWordCount(edited));
    const auto [move, labelsMove] =
        editingMoves(segment.id, {.span = span,
                                  .requested = requested,
                                  .oldCount = count,
                                  .newCount = newCount,
                                  .units = units,
                                  .whole = whole,
                                  .requestedText = requestedText});
    std::optional<Transcript> newBase;
    if (transcript.fixedFrom) {
        if (!base || base->id != *transcript.fixedFrom) throw AurenError::invalidInput(editingCannotRead);
        const auto meantLength = static_cast<std::int64_t>(UTF16::units(meant).size());
        // The text before the stretch is unchanged, so the new text starts at the same offset in
        // the edited segment, and its length is that of `meant`.
        newBase = editingBase(*base, segment, words,
                              {.span = span,
                               .meant = meant,
                               .heard = heard.text,
                               .heardWords = heard.words,
                               .deleted = deleted,
                               .newWords = editingNewWords(edited, whole.lowerBound, meantLength),
                               .now = now});
        // The fixed revision must name the new base, because later edits refuse a base whose id
        // differs from `fixedFrom`.
        revision.fixedFrom = newBase->id;
        revision.liveCorrectedFrom = newBase->liveCorrectedFrom;
    } else {
        revision.liveCorrectedFrom =
            transcript.liveCorrectedFrom ? transcript.liveCorrectedFrom : std::optional(transcript.id);
    }
    // Gives the words on either side of the span, by their positions before the edit. At the edge
    // of the segment, or beside a hidden word, there is none.
    const auto wordText = [&](std::int64_t p) -> std::optional<std::string> {
        if (p < 0 || p >= count || !editable(p)) return std::nullopt;
        return words[static_cast<std::size_t>(p)].text;
    };
    return Result{std::move(revision), std::move(newBase), cleaned(heard.text), cleaned(meant), shown,
                  typed.empty(), wordText(span.lowerBound - 1), wordText(span.upperBound), move, labelsMove,
                  deleted == true};
}

}  // namespace auren::TranscriptWordEdit
