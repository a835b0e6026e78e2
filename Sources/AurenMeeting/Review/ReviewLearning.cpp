// The word edits of a review read from its transcript, and the corrections
// they teach.

#include "AurenMeeting/Review/ReviewLearning.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenMeeting/Review/ReviewLearningPrepared.hpp"
#include "AurenMeeting/SessionModel/TranscriptWordEdit.hpp"

namespace auren::ReviewLearning {

// Uses the same cleaning as the word edits themselves, so texts compared in this code share one
// form.
std::string normalized(std::string_view text) { return TranscriptWordEdit::cleaned(text); }

namespace {

using SpansBySegment = std::unordered_map<std::string, std::vector<std::pair<int, WordSpan>>>;
using SegmentsByID = std::unordered_map<std::string, const TranscriptSegment*>;

// The segments of one `edits` call, each prepared at most once (also when it
// cannot be), shared by the main pass and the context lookups across
// segment borders.
class PreparedSegments {
public:
    // Keeps references and a pointer to the maps, not copies, so they must outlive this object. A
    // null base means that no base transcript applies.
    PreparedSegments(const SegmentsByID& current, const SegmentsByID* base, const SpansBySegment& spans)
        : current_(current), base_(base), spans_(spans) {}

    // Returns null for an unknown segment or one that cannot be prepared. The pointer stays valid
    // during later calls, because inserting into an unordered_map does not move its elements;
    // edits() relies on this when it holds one segment while neighbour() looks up others.
    const Prepared* find(const std::string& segmentID) {
        if (const auto known = memo_.find(segmentID); known != memo_.end())
            return known->second ? &*known->second : nullptr;
        std::optional<Prepared> made;
        if (const auto segment = current_.find(segmentID); segment != current_.end()) {
            const TranscriptSegment* baseSegment = nullptr;
            if (base_) {
                if (const auto namesake = base_->find(segmentID); namesake != base_->end())
                    baseSegment = namesake->second;
            }
            const auto spans = spans_.find(segmentID);
            made = Prepared::prepare(*segment->second, baseSegment, spans == spans_.end() ? noSpans_ : spans->second);
        }
        // An empty result is stored too, so a segment that failed once is not prepared again.
        const auto& stored = memo_.emplace(segmentID, std::move(made)).first->second;
        return stored ? &*stored : nullptr;
    }

private:
    const SegmentsByID& current_;
    const SegmentsByID* base_;
    const SpansBySegment& spans_;
    const std::vector<std::pair<int, WordSpan>> noSpans_{};
    std::unordered_map<std::string, std::optional<Prepared>> memo_;
};

// The map points into the transcript's own segments, so the transcript must stay alive and
// unchanged while the map is used. With a repeated id, emplace would keep just the first segment,
// which is why edits() rejects such transcripts beforehand.
SegmentsByID byID(const Transcript& transcript) {
    SegmentsByID made;
    made.reserve(transcript.segments.size());
    for (const TranscriptSegment& segment : transcript.segments) made.emplace(segment.id, &segment);
    return made;
}

// The context word just before (or after) words first..<end of a segment,
// as the owning turn holds it: in the segment, or across its border in the
// turn's neighbouring span when that span reaches the border.
std::optional<ContextWord> neighbour(PreparedSegments& segments, const std::vector<std::vector<WordSpan>>& turns,
                                     int owner, const std::string& segmentID, std::int64_t first, std::int64_t end,
                                     bool before) {
    const Prepared* prepared = segments.find(segmentID);
    if (!prepared) return std::nullopt;
    // For words 3..<5 the neighbours are word 2 before and word 5 after. In a segment of five
    // words, index 5 lies outside, so the search goes on across the border.
    const std::int64_t index = before ? first - 1 : end;
    if (index >= 0 && index < static_cast<std::int64_t>(prepared->words.size()))
        return prepared->context(index, owner);

    if (owner < 0 || static_cast<std::size_t>(owner) >= turns.size()) return std::nullopt;
    const std::vector<WordSpan>& spans = turns[static_cast<std::size_t>(owner)];
    // Looks for the owner's span by the edge word nearest the border: the first word when looking
    // back, the last one, end - 1, when looking ahead.
    const std::int64_t word = before ? first : end - 1;
    const auto found = std::find_if(spans.begin(), spans.end(), [&](const WordSpan& span) {
        return span.segmentID == segmentID && span.first <= word && word < span.end;
    });
    if (found == spans.end()) return std::nullopt;
    const auto position = found - spans.begin();
    const auto adjacent = before ? position - 1 : position + 1;
    if (adjacent < 0 || adjacent >= static_cast<std::ptrdiff_t>(spans.size())) return std::nullopt;
    const WordSpan& span = spans[static_cast<std::size_t>(adjacent)];
    // Another span of the same segment does not lead across its border, so it gives no context.
    if (span.segmentID == segmentID) return std::nullopt;
    const Prepared* other = segments.find(span.segmentID);
    if (!other) return std::nullopt;
    if (before) {
        // The previous span must run to the last word of its segment; otherwise words outside the
        // turn's span lie between it and the border. Looking ahead, the next span must start at
        // word 0 for the same reason.
        if (span.end != static_cast<std::int64_t>(other->words.size())) return std::nullopt;
        return other->context(span.end - 1, owner);
    }
    if (span.first != 0) return std::nullopt;
    return other->context(0, owner);
}

// A review edit touches a fix of a kind this version does not know, sharing
// a boundary included.
bool touchesForeignFix(const std::vector<TranscriptWordFix>& fixes) {
    for (const TranscriptWordFix& edit : fixes) {
        if (edit.kind != TranscriptWordFixKind::reviewEdit) continue;
        for (const TranscriptWordFix& other : fixes) {
            if (isReadableKind(other.kind)) continue;
            // Both comparisons include equality, so touching counts: an edit at 2..<4 meets a fix
            // at 4..<6, but not one at 5..<6.
            if (other.first <= edit.end && edit.first <= other.end) return true;
        }
    }
    return false;
}

// A run of adjoining review edits treated as one edit, with the turns that hold it. The pointers
// refer to fixes inside the Prepared it was made from and must not outlive it.
struct Group {
    std::vector<const TranscriptWordFix*> fixes;
    std::vector<int> owners;
};

// Collects the usable review edits, sorts them by first word and merges neighbours. Deleted edits,
// malformed ones and those that no turn holds are left out before merging.
std::vector<Group> groups(const Prepared& prepared) {
    std::vector<const TranscriptWordFix*> candidates;
    for (const TranscriptWordFix& fix : prepared.fixes) {
        if (fix.kind != TranscriptWordFixKind::reviewEdit || fix.deleted.value_or(false)) continue;
        if (!prepared.wellFormed(fix) || prepared.turnsHolding(fix.first, fix.end, std::nullopt).empty()) continue;
        candidates.push_back(&fix);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const TranscriptWordFix* a, const TranscriptWordFix* b) { return a->first < b->first; });

    std::vector<Group> made;
    for (const TranscriptWordFix* fix : candidates) {
        if (!made.empty()) {
            Group& last = made.back();
            const TranscriptWordFix& previous = *last.fixes.back();
            // Edits at 2..<3 and 3..<5 join into one group over 2..<5, while a gap or a trivial
            // edit starts a new group. They must also share an owner, so the lookup is given the
            // group's owners and its result replaces them.
            if (previous.end == fix->first && !prepared.trivial(previous) && !prepared.trivial(*fix)) {
                std::vector<int> owners = prepared.turnsHolding(fix->first, fix->end, last.owners);
                if (!owners.empty()) {
                    last.fixes.push_back(fix);
                    last.owners = std::move(owners);
                    continue;
                }
            }
        }
        made.push_back(Group{{fix}, prepared.turnsHolding(fix->first, fix->end, std::nullopt)});
    }
    return made;
}

// The heard text of a group's fixes: joined without a space where the text
// of one fix runs straight on into the next one's, with one otherwise.
std::string joinedHeard(const Prepared& prepared, const std::vector<const TranscriptWordFix*>& fixes) {
    // Needs at least one fix; groups() creates its groups with one already inside.
    std::string heard = normalized(fixes.front()->heard);
    for (std::size_t index = 1; index < fixes.size(); ++index) {
        const TranscriptWordFix& previous = *fixes[index - 1];
        const TranscriptWordFix& fix = *fixes[index];
        const HalfOpenRange before = prepared.extent(previous.first, previous.end);
        const HalfOpenRange after = prepared.extent(fix.first, fix.end);
        // If one fix covers text 0..<4 and the next 4..<10, their heard texts join without a
        // space. An empty extent has no usable border, so it gets the space.
        const bool touching = !before.isEmpty() && !after.isEmpty() && before.upperBound == after.lowerBound;
        if (!touching) heard += ' ';
        heard += normalized(fix.heard);
    }
    return heard;
}

}  // namespace

// Turns the review edits of a transcript into pairs of heard and meant text with the words around
// them. Results follow segment start time, then track, and within a segment the word position,
// which matters to corrections(), where the first entry for a key wins.
std::vector<ReviewWordEdit> edits(const Transcript& transcript, const std::vector<std::vector<WordSpan>>& turns,
                                  const std::optional<Transcript>& base) {
    // Segments are looked up by id from here on, so repeated ids would mix up their words and
    // spans.
    if (TranscriptWordEdit::hasRepeatedSegmentIDs(transcript)) return {};

    // Regroups the turns' spans by segment and keeps each span's turn index, which later serves as
    // the owner.
    SpansBySegment spans;
    for (std::size_t turn = 0; turn < turns.size(); ++turn)
        for (const WordSpan& span : turns[turn]) spans[span.segmentID].emplace_back(static_cast<int>(turn), span);

    const SegmentsByID current = byID(transcript);
    std::optional<SegmentsByID> baseSegments;
    // The base counts only if it is the very transcript this one was fixed from and its ids are
    // unique. Otherwise the work goes on without a base.
    if (base && !TranscriptWordEdit::hasRepeatedSegmentIDs(*base) && transcript.fixedFrom &&
        base->id == *transcript.fixedFrom)
        baseSegments = byID(*base);
    PreparedSegments segments(current, baseSegments ? &*baseSegments : nullptr, spans);

    std::vector<std::size_t> order(transcript.segments.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const TranscriptSegment& left = transcript.segments[a];
        const TranscriptSegment& right = transcript.segments[b];
        // A missing track sorts as an empty string. Segments equal in both start and track keep
        // their transcript order, because the sort is stable.
        if (left.start != right.start) return left.start < right.start;
        static const std::string none;
        return left.track.value_or(none) < right.track.value_or(none);
    });

    std::vector<ReviewWordEdit> found;
    for (const std::size_t index : order) {
        const TranscriptSegment& segment = transcript.segments[index];
        if (!segment.fixes) continue;
        const auto& fixes = *segment.fixes;
        const bool reviewed = std::any_of(fixes.begin(), fixes.end(), [](const TranscriptWordFix& fix) {
            return fix.kind == TranscriptWordFixKind::reviewEdit;
        });
        if (!reviewed) continue;
        const Prepared* prepared = segments.find(segment.id);
        // One review edit touching an unreadable kind drops the whole segment, not just that edit.
        if (!prepared || touchesForeignFix(prepared->fixes)) continue;

        for (const Group& group : groups(*prepared)) {
            const std::int64_t first = group.fixes.front()->first;
            const std::int64_t end = group.fixes.back()->end;
            if (group.owners.empty() || first < 0 || end > static_cast<std::int64_t>(prepared->words.size()))
                continue;
            // Several turns may hold the group; the first one listed supplies the context on both
            // sides.
            const int owner = group.owners.front();
            const HalfOpenRange shown = prepared->extent(first, end);
            // Without any shown text there is no meant wording to pair with the heard one.
            if (shown.isEmpty()) continue;
            std::string meant = normalized(prepared->text(shown));
            std::string heard = normalized(joinedHeard(*prepared, group.fixes));
            // An edit whose two sides are equal after cleaning teaches nothing.
            if (heard == meant) continue;

            const auto before = neighbour(segments, turns, owner, segment.id, first, end, true);
            const auto after = neighbour(segments, turns, owner, segment.id, first, end, false);
            ReviewWordEdit edit{.heard = std::move(heard), .meant = std::move(meant)};
            if (before) {
                edit.before = before->shown;
                edit.heardBefore = before->heard;
            }
            if (after) {
                edit.after = after->shown;
                edit.heardAfter = after->heard;
            }
            found.push_back(std::move(edit));
        }
    }
    return found;
}

// Asks the teach callback for corrections to each remaining edit and keeps at most one per key. An
// empty callback gives an empty list.
std::vector<Correction> corrections(const std::vector<ReviewWordEdit>& edits, const Teach& teach) {
    std::vector<Correction> taught;
    if (!teach) return taught;
    std::unordered_set<std::string> keys;
    for (const ReviewWordEdit& edit : edits) {
        if (edit.deletion || normalized(edit.meant).empty()) continue;
        for (Correction& correction : teach(edit)) {
            std::string key = CorrectionList::key(correction.heard);
            // Checked before the key is recorded, so a correction without a meaning does not block
            // a later usable one for the same heard text.
            if (key.empty() || normalized(correction.meant).empty()) continue;
            // The first correction for a key wins, and later ones are dropped even if their
            // meaning differs.
            if (!keys.insert(std::move(key)).second) continue;
            taught.push_back(std::move(correction));
        }
    }
    return taught;
}

}  // namespace auren::ReviewLearning
