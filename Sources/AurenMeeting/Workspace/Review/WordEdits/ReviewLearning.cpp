// The word edits of a review read from its transcript, and the corrections
// they teach.

#include "AurenMeeting/Workspace/Review/WordEdits/ReviewLearning.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewLearningPrepared.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"

namespace auren::ReviewLearning {

std::string normalized(std::string_view text) {
    // Most texts are already so: ASCII whose only white space is single
    // spaces between words needs no Unicode pass.
    bool plain = !text.empty() && text.front() != ' ' && text.back() != ' ';
    for (std::size_t index = 0; plain && index < text.size(); ++index) {
        const auto unit = static_cast<unsigned char>(text[index]);
        plain = unit >= 0x20 && unit < 0x7F && !(unit == ' ' && text[index + 1] == ' ');
    }
    if (plain) return std::string(text);
    return TranscriptWordEdit::cleaned(text);
}

namespace {

// The segments of a transcript by id: one open-addressed table of their
// places, with no node to allocate per segment, as every segment of the
// meeting is indexed on each call.
class SegmentIndex {
public:
    // Nothing when two segments share an id (TranscriptWordEdit::
    // hasRepeatedSegmentIDs, told in the same pass).
    static std::optional<SegmentIndex> of(const Transcript& transcript) {
        SegmentIndex made(transcript);
        std::size_t capacity = 16;
        while (capacity < transcript.segments.size() * 2) capacity *= 2;
        made.slots_.assign(capacity, empty);
        for (std::size_t index = 0; index < transcript.segments.size(); ++index) {
            std::size_t& slot = made.slots_[made.slotOf(transcript.segments[index].id)];
            if (slot != empty) return std::nullopt;
            slot = index;
        }
        return made;
    }

    std::optional<std::size_t> find(std::string_view id) const {
        const std::size_t found = slots_[slotOf(id)];
        if (found == empty) return std::nullopt;
        return found;
    }

private:
    static constexpr std::size_t empty = static_cast<std::size_t>(-1);

    explicit SegmentIndex(const Transcript& transcript) : transcript_(&transcript) {}

    // The slot that holds the segment of `id`, or the empty one where it goes.
    std::size_t slotOf(std::string_view id) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = std::hash<std::string_view>{}(id) & mask;; at = (at + 1) & mask) {
            const std::size_t entry = slots_[at];
            if (entry == empty || transcript_->segments[entry].id == id) return at;
        }
    }

    const Transcript* transcript_;
    std::vector<std::size_t> slots_;
};

using TurnSpans = std::vector<std::pair<int, const WordSpan*>>;

// The segments of one `edits` call, each prepared at most once (also when it
// cannot be), shared by the main pass and the context lookups across
// segment borders.
class PreparedSegments {
public:
    // `spans`: every turn's spans with their turn, grouped by current
    // segment as `firstSpan` says.
    PreparedSegments(const Transcript& transcript, const SegmentIndex& current, const Transcript* base,
                     const TurnSpans& spans, const std::vector<std::size_t>& firstSpan)
        : transcript_(transcript), current_(current), base_(base), spans_(spans), firstSpan_(firstSpan),
          memo_(transcript.segments.size(), unknown) {}

    const Prepared* find(std::string_view segmentID) {
        const std::optional<std::size_t> index = current_.find(segmentID);
        if (!index) return nullptr;
        std::int64_t& known = memo_[*index];
        if (known == unknown) {
            const TranscriptSegment& segment = transcript_.segments[*index];
            const std::span<const std::pair<int, const WordSpan*>> held(spans_.data() + firstSpan_[*index],
                                                                         spans_.data() + firstSpan_[*index + 1]);
            std::optional<Prepared> made = Prepared::prepare(
                segment, [this, at = *index] { return baseSegment(at); }, held);
            if (made) {
                known = static_cast<std::int64_t>(prepared_.size());
                prepared_.push_back(std::move(*made));
            } else {
                known = none;
            }
        }
        return known >= 0 ? &prepared_[static_cast<std::size_t>(known)] : nullptr;
    }

private:
    static constexpr std::int64_t unknown = -2;
    static constexpr std::int64_t none = -1;

    // The namesake of current segment `index` in the base, when no two base
    // segments share an id (checked once): most often at the same place.
    const TranscriptSegment* baseSegment(std::size_t index) {
        if (!base_) return nullptr;
        if (!baseIndex_) baseIndex_ = SegmentIndex::of(*base_);
        if (!*baseIndex_) return nullptr;
        const std::string& id = transcript_.segments[index].id;
        if (index < base_->segments.size() && base_->segments[index].id == id) return &base_->segments[index];
        const auto found = (*baseIndex_)->find(id);
        return found ? &base_->segments[*found] : nullptr;
    }

    const Transcript& transcript_;
    const SegmentIndex& current_;
    const Transcript* base_;
    const TurnSpans& spans_;
    const std::vector<std::size_t>& firstSpan_;
    std::vector<std::int64_t> memo_;  // per current segment: unknown, none, or its place in prepared_
    std::deque<Prepared> prepared_;   // stable: callers keep pointers while more are prepared
    std::optional<std::optional<SegmentIndex>> baseIndex_;
};

// An edited stretch of words first..<end of one segment, held by the turn
// `owner` (an index into the turns).
struct EditedStretch {
    int owner = -1;
    const std::string& segmentID;
    std::int64_t first = 0;
    std::int64_t end = 0;
};

// The context word just before (or after) the stretch, as the owning turn
// holds it: in the segment, or across its border in the turn's neighbouring
// span when that span reaches the border.
std::optional<ContextWord> neighbour(PreparedSegments& segments, const std::vector<std::vector<WordSpan>>& turns,
                                     const EditedStretch& stretch, bool before) {
    const auto& [owner, segmentID, first, end] = stretch;
    const Prepared* prepared = segments.find(segmentID);
    if (!prepared) return std::nullopt;
    const std::int64_t index = before ? first - 1 : end;
    if (index >= 0 && index < static_cast<std::int64_t>(prepared->words.size()))
        return prepared->context(index, owner);

    if (owner < 0 || static_cast<std::size_t>(owner) >= turns.size()) return std::nullopt;
    const std::vector<WordSpan>& spans = turns[static_cast<std::size_t>(owner)];
    const std::int64_t word = before ? first : end - 1;
    const auto found = std::find_if(spans.begin(), spans.end(), [&](const WordSpan& span) {
        return span.segmentID == segmentID && span.first <= word && word < span.end;
    });
    if (found == spans.end()) return std::nullopt;
    const auto position = found - spans.begin();
    const auto adjacent = before ? position - 1 : position + 1;
    if (adjacent < 0 || adjacent >= static_cast<std::ptrdiff_t>(spans.size())) return std::nullopt;
    const WordSpan& span = spans[static_cast<std::size_t>(adjacent)];
    if (span.segmentID == segmentID) return std::nullopt;
    const Prepared* other = segments.find(span.segmentID);
    if (!other) return std::nullopt;
    if (before) {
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
            if (other.first <= edit.end && edit.first <= other.end) return true;
        }
    }
    return false;
}

struct Group {
    std::vector<const TranscriptWordFix*> fixes;
    std::vector<int> owners;
};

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
    std::string heard = normalized(fixes.front()->heard);
    for (std::size_t index = 1; index < fixes.size(); ++index) {
        const TranscriptWordFix& previous = *fixes[index - 1];
        const TranscriptWordFix& fix = *fixes[index];
        const HalfOpenRange before = prepared.extent(previous.first, previous.end);
        const HalfOpenRange after = prepared.extent(fix.first, fix.end);
        const bool touching = !before.isEmpty() && !after.isEmpty() && before.upperBound == after.lowerBound;
        if (!touching) heard += ' ';
        heard += normalized(fix.heard);
    }
    return heard;
}

}  // namespace

std::vector<ReviewWordEdit> edits(const Transcript& transcript, const std::vector<std::vector<WordSpan>>& turns,
                                  const std::optional<Transcript>& base) {
    const std::optional<SegmentIndex> current = SegmentIndex::of(transcript);
    if (!current) return {};

    // Every turn's spans with their turn, grouped by the current segment
    // they name, turn order kept within a segment; spans of no segment left
    // out. `firstSpan[i]..<firstSpan[i + 1]` are segment i's.
    std::vector<std::size_t> firstSpan(transcript.segments.size() + 1, 0);
    std::vector<std::size_t> spanSegment;
    for (const auto& turnSpans : turns)
        for (const WordSpan& span : turnSpans) {
            const auto index = current->find(span.segmentID);
            spanSegment.push_back(index ? *index : transcript.segments.size());
            if (index) ++firstSpan[*index + 1];
        }
    for (std::size_t index = 1; index < firstSpan.size(); ++index) firstSpan[index] += firstSpan[index - 1];
    TurnSpans spans(firstSpan.back());
    {
        std::vector<std::size_t> next(firstSpan.begin(), firstSpan.end() - 1);
        std::size_t serial = 0;
        for (std::size_t turn = 0; turn < turns.size(); ++turn)
            for (const WordSpan& span : turns[turn]) {
                const std::size_t index = spanSegment[serial++];
                if (index < transcript.segments.size()) spans[next[index]++] = {static_cast<int>(turn), &span};
            }
    }

    const bool baseCounts = base && transcript.fixedFrom && base->id == *transcript.fixedFrom;
    PreparedSegments segments(transcript, *current, baseCounts ? &*base : nullptr, spans, firstSpan);

    // The segments holding a review edit, by start, then track, then in
    // transcript order.
    std::vector<std::size_t> order;
    for (std::size_t index = 0; index < transcript.segments.size(); ++index) {
        const auto& fixes = transcript.segments[index].fixes;
        if (fixes && std::any_of(fixes->begin(), fixes->end(), [](const TranscriptWordFix& fix) {
                return fix.kind == TranscriptWordFixKind::reviewEdit;
            }))
            order.push_back(index);
    }
    const auto track = [](const TranscriptSegment& segment) {
        return segment.track ? std::string_view(*segment.track) : std::string_view();
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const TranscriptSegment& left = transcript.segments[a];
        const TranscriptSegment& right = transcript.segments[b];
        if (left.start != right.start) return left.start < right.start;
        return track(left) < track(right);
    });

    std::vector<ReviewWordEdit> found;
    for (const std::size_t index : order) {
        const TranscriptSegment& segment = transcript.segments[index];
        const Prepared* prepared = segments.find(segment.id);
        if (!prepared || touchesForeignFix(prepared->fixes)) continue;

        for (const Group& group : groups(*prepared)) {
            const std::int64_t first = group.fixes.front()->first;
            const std::int64_t end = group.fixes.back()->end;
            if (group.owners.empty() || first < 0 || end > static_cast<std::int64_t>(prepared->words.size()))
                continue;
            const int owner = group.owners.front();
            const HalfOpenRange shown = prepared->extent(first, end);
            if (shown.isEmpty()) continue;
            std::string meant = normalized(prepared->text(shown));
            std::string heard = normalized(joinedHeard(*prepared, group.fixes));
            if (heard == meant) continue;

            const EditedStretch stretch{owner, segment.id, first, end};
            const auto before = neighbour(segments, turns, stretch, true);
            const auto after = neighbour(segments, turns, stretch, false);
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

std::vector<Correction> corrections(const std::vector<ReviewWordEdit>& edits, const Teach& teach) {
    std::vector<Correction> taught;
    if (!teach) return taught;
    std::unordered_set<std::string> keys;
    for (const ReviewWordEdit& edit : edits) {
        if (edit.deletion || normalized(edit.meant).empty()) continue;
        for (Correction& correction : teach(edit)) {
            std::string key = CorrectionList::key(correction.heard);
            if (key.empty() || normalized(correction.meant).empty()) continue;
            if (!keys.insert(std::move(key)).second) continue;
            taught.push_back(std::move(correction));
        }
    }
    return taught;
}

}  // namespace auren::ReviewLearning
