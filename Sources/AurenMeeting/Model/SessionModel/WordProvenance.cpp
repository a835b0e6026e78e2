/*
 * Works out which old words the words of a changed transcript segment come from, and checks that
 * recorded fixes still fit the transcript they were made on. Matching goes by time when both
 * versions hold at least one measured word; otherwise origins replays each version's fixes into
 * places on a base word line, and the places are compared. owners picks one old word for each new
 * one, while ownerCoverage collects every old word that overlaps it. checkFixCounts finds the base
 * revision, looks segments up by id and has the recorded word ranges worked out again, taking
 * effective words from a mapping where one is given.
 */
#include "AurenMeeting/Model/SessionModel/WordProvenance.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/WordFixes.hpp"
#include "AurenMeeting/Model/SessionModel/WordMapping.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::WordProvenance {

namespace {

AurenError provenanceInvalid() { return AurenError::invalidInput("The fixed transcript's word provenance is invalid."); }

// Raised where the fix records may be well formed but the two versions cannot be compared: no
// common base, base lines of different lengths, or a new place that no old place overlaps. Records
// that are malformed in themselves raise provenanceInvalid instead.
AurenError provenanceUnmappable() {
    return AurenError::invalidInput("The fixed transcript's words cannot be mapped to the speaker labels.");
}

AurenError provenanceAddedWords() {
    return AurenError::invalidInput("The fixed transcript added words to an empty segment.");
}

// An interval of one word, in seconds or in base-word units.
struct ProvenanceSpan {
    double start = 0;
    double end = 0;
};

// The candidate that owns [start, end): the largest overlap, then the nearest
// midpoint, then the lower index. Candidates must not be empty.
std::pair<std::size_t, double> provenanceBest(const std::vector<ProvenanceSpan>& candidates, ProvenanceSpan word) {
    // Twice the work of a plain overlap search, but the distance decides both ties and words that
    // overlap nothing. For a word [0.5, 1.5) and candidates [0, 1) and [1, 2), both overlaps are
    // 0.5 and both midpoints lie 0.5 away, so index 0 stays.
    const double middle = (word.start + word.end) / 2;
    std::size_t best = 0;
    double bestOverlap = 0;
    double bestDistance = 0;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const ProvenanceSpan& candidate = candidates[index];
        // Disjoint spans give a negative difference, clamped to 0 so that all of them tie and the
        // nearest midpoint decides rather than the size of the gap.
        const double overlap = std::max(0.0, std::min(candidate.end, word.end) - std::max(candidate.start, word.start));
        const double distance = std::abs((candidate.start + candidate.end) / 2 - middle);
        // Index 0 is taken unconditionally so that the initial zeros never compete with a real
        // candidate. The strict comparisons keep the earlier index on a full tie.
        if (index == 0 || overlap > bestOverlap || (overlap == bestOverlap && distance < bestDistance)) {
            best = index;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    return {best, bestOverlap};
}

// Spans that only touch do not overlap: for [0, 1) and [1, 2) the smaller end 1 is not above the
// larger start 1. A span of no length overlaps nothing either, even inside another one, which is
// why ownerCoverage needs a fallback for times.
bool provenanceStrictlyOverlap(ProvenanceSpan a, ProvenanceSpan b) {
    return std::min(a.end, b.end) > std::max(a.start, b.start);
}

// One word that is not estimated is enough to count the whole side as measured; an empty side
// gives false.
bool provenanceAnyMeasured(std::span<const EffectiveWord> words) {
    return std::any_of(words.begin(), words.end(), [](const EffectiveWord& word) { return !word.estimated; });
}

std::vector<ProvenanceSpan> provenanceTimes(std::span<const EffectiveWord> words) {
    std::vector<ProvenanceSpan> spans;
    spans.reserve(words.size());
    for (const auto& word : words) spans.push_back({word.start, word.end});
    return spans;
}

std::vector<ProvenanceSpan> provenancePlaces(const std::vector<Origin>& origins) {
    std::vector<ProvenanceSpan> spans;
    spans.reserve(origins.size());
    for (const auto& origin : origins) spans.push_back({origin.start, origin.end});
    return spans;
}

// The base places of both versions, refused unless they share one base line.
std::pair<std::vector<ProvenanceSpan>, std::vector<ProvenanceSpan>> provenanceBaseLines(
    const TranscriptSegment& from, std::size_t fromCount, const TranscriptSegment& to, std::size_t toCount,
    bool commonBase) {
    // Tested before any fix is read, so versions without a common base get this refusal even if
    // their fixes are invalid too.
    if (!commonBase) throw provenanceUnmappable();
    const Origins old = origins(from, static_cast<std::int64_t>(fromCount));
    const Origins fresh = origins(to, static_cast<std::int64_t>(toCount));
    // Places count from the start of the base line, so they compare only when both versions
    // account for the same number of base words. With 6 against 7, place 5 could mean different
    // words in each.
    if (old.baseWords != fresh.baseWords) throw provenanceUnmappable();
    return {provenancePlaces(old.origins), provenancePlaces(fresh.origins)};
}

// How many base words a fix stands for.
std::int64_t provenanceHeardCount(const TranscriptWordFix& fix) {
    const auto& kind = fix.kind;
    // A revert stands one for one: a fix over new words [4, 7) accounts for 3 base words, whatever
    // its heard text or count says.
    if (kind == TranscriptWordFixKind::reviewRevert) return fix.end - fix.first;
    if (kind != TranscriptWordFixKind::correction && kind != TranscriptWordFixKind::term
        && kind != TranscriptWordFixKind::liveCorrection && kind != TranscriptWordFixKind::reviewEdit) {
        throw AurenError::invalidInput("The fixed transcript has unknown word-fix provenance.");
    }
    const std::u16string heard = UTF16::units(fix.heard);
    std::int64_t count = 0;
    if (fix.heardWords) {
        // A word takes at least one UTF-16 unit, so a count above the number of units cannot be
        // true: 4 words in a heard text of 3 units are refused. Without a recorded count the heard
        // text is split into tokens instead.
        if (*fix.heardWords > static_cast<std::int64_t>(heard.size())) throw provenanceInvalid();
        count = *fix.heardWords;
    } else {
        count = static_cast<std::int64_t>(WordFixes::tokens(heard).size());
    }
    // Also catches a negative recorded count. A fix that stood for no base words would give its
    // new words places of zero length, which overlap nothing.
    if (count < 1) throw provenanceInvalid();
    return count;
}

// Decides which fixes checkFixCounts looks at: a segment holding only live corrections or review
// fixes does not set off the check.
bool provenanceIsAutomatic(const TranscriptWordFix& fix) {
    return fix.kind == TranscriptWordFixKind::correction || fix.kind == TranscriptWordFixKind::term;
}

// The segments of a revision by id, in one table probed linearly: built and
// read once a check, so without a node for every segment.
class ProvenanceSegmentIndex {
public:
    // Nothing when an id repeats.
    static std::optional<ProvenanceSegmentIndex> of(const std::vector<TranscriptSegment>& segments) {
        ProvenanceSegmentIndex index(segments);
        // The size stays a power of two, as the mask in slotOf needs, and at least twice the
        // number of segments, so empty slots remain and probing ends. 20 segments go from 16 over
        // 32 to 64 slots.
        std::size_t size = 16;
        while (size < segments.size() * 2) size *= 2;
        index.slots_.assign(size, 0);
        for (std::size_t k = 0; k < segments.size(); ++k) {
            std::size_t& slot = index.slots_[index.slotOf(segments[k].id)];
            // slotOf returns an occupied slot only when the segment there has the same id, so a
            // slot already filled at this point means a repeated id.
            if (slot != 0) return std::nullopt;
            slot = k + 1;
        }
        return index;
    }

    // The segment `id`; null when there is none.
    const TranscriptSegment* find(std::string_view id) const {
        // The pointer leads into the vector given to `of`, not to a copy, so callers can compare
        // it with the address of a segment.
        const std::size_t slot = slots_[slotOf(id)];
        return slot == 0 ? nullptr : &segments_[slot - 1];
    }

private:
    explicit ProvenanceSegmentIndex(const std::vector<TranscriptSegment>& segments) : segments_(segments) {}

    // Where the slot holding `id` is, else the empty one where it would go.
    std::size_t slotOf(std::string_view id) const {
        const std::size_t mask = slots_.size() - 1;
        // Starts at the hash and wraps around at the end of the table. The loop has no other exit
        // than a match or an empty slot, so it relies on the table never being full.
        for (std::size_t at = std::hash<std::string_view>{}(id) & mask;; at = (at + 1) & mask) {
            const std::size_t slot = slots_[at];
            if (slot == 0 || segments_[slot - 1].id == id) return at;
        }
    }

    // Held by reference: the segments must outlive the index and must not be resized while it is
    // in use.
    const std::vector<TranscriptSegment>& segments_;
    std::vector<std::size_t> slots_;  // a segment's index + 1; 0 when empty
};

}  // namespace

Origins origins(const TranscriptSegment& segment) {
    return origins(segment, static_cast<std::int64_t>(WordTiming::effectiveWordCount(segment)));
}

Origins origins(const TranscriptSegment& segment, std::int64_t wordCount) {
    std::vector<TranscriptWordFix> fixes = segment.fixes.value_or(std::vector<TranscriptWordFix>{});
    // The walk below goes left to right, and its overlap check compares each fix only with the one
    // before, so the fixes must be in order of position. The sort works on a copy and leaves the
    // segment as it is.
    std::stable_sort(fixes.begin(), fixes.end(), [](const TranscriptWordFix& a, const TranscriptWordFix& b) {
        return a.first != b.first ? a.first < b.first : a.end < b.end;
    });
    Origins result;
    // The clamp keeps a negative count from turning into a huge unsigned size; such a count is
    // refused by the size check at the end.
    result.origins.reserve(static_cast<std::size_t>(std::max<std::int64_t>(wordCount, 0)));
    std::int64_t next = 0;  // the new word where the previous fix ended
    std::int64_t base = 0;  // the place on the base line
    // Places the words from `next` up to `upTo` one for one on the base line. It reads `next` and
    // `base` by reference but does not advance them; the loop over the fixes does that.
    const auto unchanged = [&](std::int64_t upTo) {
        for (std::int64_t index = next; index < upTo; ++index) {
            const auto at = static_cast<double>(base + (index - next));
            result.origins.push_back({at, at + 1});
        }
    };
    for (const auto& fix : fixes) {
        // As `next` starts at 0, the first test refuses a negative position as well as an overlap
        // with the previous fix. Fixes that merely adjoin are accepted.
        if (fix.first < next || fix.end <= fix.first || fix.end > wordCount) throw provenanceInvalid();
        unchanged(fix.first);
        // Five words with a fix over [1, 3) that stands for 3 base words: word 0 gets [0, 1), the
        // fix starts at 1, and its two words get [1, 2.5) and [2.5, 4). Then base is 4 and next is
        // 3, words 3 and 4 get [4, 5) and [5, 6), and baseWords is 4 + (5 - 3) = 6.
        const std::int64_t start = base + (fix.first - next);
        const std::int64_t heard = provenanceHeardCount(fix);
        const std::int64_t count = fix.end - fix.first;
        for (std::int64_t index = 0; index < count; ++index) {
            // The end of one part and the start of the next come from the same expression, so the
            // parts join without a gap or overlap, and the last ends exactly at start + heard.
            result.origins.push_back(
                {static_cast<double>(start) + static_cast<double>(heard * index) / static_cast<double>(count),
                 static_cast<double>(start) + static_cast<double>(heard * (index + 1)) / static_cast<double>(count)});
        }
        base = start + heard;
        next = fix.end;
    }
    unchanged(wordCount);
    result.baseWords = base + (wordCount - next);
    if (static_cast<std::int64_t>(result.origins.size()) != wordCount) throw provenanceInvalid();
    return result;
}

std::vector<std::int64_t> owners(const TranscriptSegment& from, const TranscriptSegment& to, bool commonBase) {
    return owners(from, WordTiming::effectiveWords(from), to, WordTiming::effectiveWords(to), commonBase);
}

std::vector<std::vector<std::int64_t>> ownerCoverage(const TranscriptSegment& from, const TranscriptSegment& to,
                                                     bool commonBase) {
    return ownerCoverage(from, WordTiming::effectiveWords(from), to, WordTiming::effectiveWords(to), commonBase);
}

std::vector<std::int64_t> owners(const TranscriptSegment& from, std::span<const EffectiveWord> fromWords,
                                 const TranscriptSegment& to, std::span<const EffectiveWord> toWords,
                                 bool commonBase) {
    if (toWords.empty()) return {};
    // Neither way of matching can name an owner here, and provenanceBest needs at least one
    // candidate.
    if (fromWords.empty()) throw provenanceAddedWords();
    std::vector<std::int64_t> result;
    result.reserve(toWords.size());
    // Times are preferred whenever both sides have them; `commonBase` and the fix records then
    // play no part.
    if (provenanceAnyMeasured(fromWords) && provenanceAnyMeasured(toWords)) {
        const auto old = provenanceTimes(fromWords);
        for (const auto& word : toWords) {
            // The overlap is dropped: a word spoken where the old version has a pause still gets
            // the nearest old word.
            result.push_back(static_cast<std::int64_t>(provenanceBest(old, {word.start, word.end}).first));
        }
        return result;
    }
    const auto [old, fresh] = provenanceBaseLines(from, fromWords.size(), to, toWords.size(), commonBase);
    for (const auto& place : fresh) {
        const auto [best, overlap] = provenanceBest(old, place);
        // Unlike times, places on a shared base line should meet, so the nearest midpoint is not
        // accepted as an owner here.
        if (!(overlap > 0)) throw provenanceUnmappable();
        result.push_back(static_cast<std::int64_t>(best));
    }
    return result;
}

std::vector<std::vector<std::int64_t>> ownerCoverage(const TranscriptSegment& from,
                                                     std::span<const EffectiveWord> fromWords,
                                                     const TranscriptSegment& to,
                                                     std::span<const EffectiveWord> toWords, bool commonBase) {
    if (toWords.empty()) return {};
    if (fromWords.empty()) throw provenanceAddedWords();
    std::vector<std::vector<std::int64_t>> result;
    result.reserve(toWords.size());
    const bool byTime = provenanceAnyMeasured(fromWords) && provenanceAnyMeasured(toWords);
    std::vector<ProvenanceSpan> old;
    std::vector<ProvenanceSpan> fresh;
    if (byTime) {
        old = provenanceTimes(fromWords);
        fresh = provenanceTimes(toWords);
    } else {
        std::tie(old, fresh) = provenanceBaseLines(from, fromWords.size(), to, toWords.size(), commonBase);
    }
    for (const auto& word : fresh) {
        std::vector<std::int64_t> covering;
        for (std::size_t index = 0; index < old.size(); ++index) {
            // All old words are tested without relying on their order, so the work grows with the
            // product of both word counts. For old words [0, 1) and [1, 2), a new word [0.5, 1.5)
            // gets both, where owners would name only index 0.
            if (provenanceStrictlyOverlap(old[index], word)) covering.push_back(static_cast<std::int64_t>(index));
        }
        if (covering.empty()) {
            if (!byTime) throw provenanceUnmappable();
            covering.push_back(static_cast<std::int64_t>(provenanceBest(old, word).first));
        }
        result.push_back(std::move(covering));
    }
    return result;
}

namespace {

// Whether the segments have the same effective words: those of timed words
// are made of them alone, the others of the text, start and end.
bool provenanceSameEffectiveWords(const TranscriptSegment& a, const TranscriptSegment& b) {
    if (a.words.size() != b.words.size()) return false;
    // The sizes are equal by now, so an empty `a` means that neither segment has timed words.
    if (a.words.empty()) return a.start == b.start && a.end == b.end && a.text == b.text;
    for (std::size_t k = 0; k < a.words.size(); ++k) {
        const TimedWord& x = a.words[k];
        const TimedWord& y = b.words[k];
        // Times are compared exactly. A false answer costs no correctness in
        // provenanceCheckFixCounts, which then works out the base's words itself.
        if (x.start != y.start || x.end != y.end || x.utf16Offset != y.utf16Offset || x.utf16Length != y.utf16Length
            || x.text != y.text) {
            return false;
        }
    }
    return true;
}

// `checkFixCounts`, with the effective words of `mapping` (the mapping of the
// change from `from` to `transcript`) where it is given.
void provenanceCheckFixCounts(const Transcript& transcript, const std::filesystem::path& session,
                              const std::optional<Transcript>& unfixed, const Transcript* from,
                              const WordMapping* mapping, const SystemEnv& env) {
    if (!transcript.fixedFrom || transcript.segments.empty()) return;
    const auto holdsAutomatic = [](const TranscriptSegment& segment) {
        return segment.fixes && std::any_of(segment.fixes->begin(), segment.fixes->end(), provenanceIsAutomatic);
    };
    // Comes before the base is looked for, so a transcript without corrections or terms causes no
    // file read.
    if (std::none_of(transcript.segments.begin(), transcript.segments.end(), holdsAutomatic)) return;

    // Declared out here because `base`, the segment index and the pointers it returns all lead
    // into this object until the end.
    std::optional<Transcript> read;
    const Transcript* base = nullptr;
    // A transcript passed in is used only when its id is the recorded one; any other is ignored
    // and the base is read from the session.
    if (unfixed && unfixed->id == *transcript.fixedFrom) {
        base = &*unfixed;
    } else {
        try {
            read = SessionFiles::transcript(*transcript.fixedFrom, session, env);
        } catch (const std::bad_alloc&) {
            // Rethrown ahead of the broad handler, which would otherwise let running out of memory
            // pass as an unreadable base and skip the check.
            throw;
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception&) {
            return;  // a base that cannot be read cannot contradict the counts
        }
        base = &*read;
    }
    // A base that repeats a segment id cannot say which one a fix came from.
    const auto baseSegments = ProvenanceSegmentIndex::of(base->segments);
    if (!baseSegments) return;

    // Kept outside the loop as storage for the spans below, which point into them for one round;
    // the next round refills them.
    std::vector<EffectiveWord> ownCurrent;
    std::vector<EffectiveWord> ownOriginal;
    for (std::size_t k = 0; k < transcript.segments.size(); ++k) {
        const TranscriptSegment& segment = transcript.segments[k];
        if (!holdsAutomatic(segment)) continue;
        // One correction or term without a count excludes the whole segment, while other kinds of
        // fix may lack it. holdsAutomatic has already established that `fixes` has a value, which
        // the dereferences rely on.
        const bool counted = std::all_of(segment.fixes->begin(), segment.fixes->end(), [](const TranscriptWordFix& fix) {
            return !provenanceIsAutomatic(fix) || fix.heardWords.has_value();
        });
        if (!counted) continue;
        const TranscriptSegment* original = baseSegments->find(segment.id);
        if (original == nullptr) continue;
        // The mapping holds the words of new segment k, and those of the old
        // segment of its id: segment k of `from` when that has its id (the
        // mapping's old ids are unique), the base's own when they are the same.
        std::span<const EffectiveWord> current;
        std::span<const EffectiveWord> originalWords;
        bool originalKnown = false;
        // `from` is dereferenced on this path, so it must be given whenever `mapping` is; the two
        // public forms pass both or neither.
        if (mapping != nullptr) {
            current = mapping->segmentAt(k).fresh;
            // The new revision may have more segments than the old one, so k can lie past the end
            // of `from`.
            const TranscriptSegment* old = k < from->segments.size() ? &from->segments[k] : nullptr;
            // The same address settles it at once, when `from` is itself the base. Otherwise the
            // contents are compared, since `from` may be a later revision whose words already
            // differ from the base's.
            originalKnown = old != nullptr && old->id == segment.id
                            && (old == original || provenanceSameEffectiveWords(*old, *original));
            if (originalKnown) originalWords = mapping->segmentAt(k).old;
        } else {
            ownCurrent = WordTiming::effectiveWords(segment);
            current = ownCurrent;
        }
        if (!originalKnown) {
            ownOriginal = WordTiming::effectiveWords(*original);
            originalWords = ownOriginal;
        }
        const auto ranges = WordFixes::originalWordRanges(*segment.fixes, current, originalWords,
                                                          UTF16::units(original->text));
        // Only whether ranges were found matters here; the ranges themselves are not used. One
        // segment without them refuses the whole transcript.
        if (ranges.empty()) {
            throw AurenError::invalidInput(
                "The transcript's word fixes do not match the transcript they were fixed from, so speaker labels "
                "cannot be kept.");
        }
    }
}

}  // namespace

void checkFixCounts(const Transcript& transcript, const std::filesystem::path& session,
                    const std::optional<Transcript>& unfixed, const SystemEnv& env) {
    // Without a mapping, the effective words of both sides are worked out for each segment
    // checked.
    provenanceCheckFixCounts(transcript, session, unfixed, nullptr, nullptr, env);
}

void checkFixCounts(const Transcript& transcript, const std::filesystem::path& session,
                    const std::optional<Transcript>& unfixed, const Transcript& from, const WordMapping& mapping,
                    const SystemEnv& env) {
    provenanceCheckFixCounts(transcript, session, unfixed, &from, &mapping, env);
}

}  // namespace WordProvenance
