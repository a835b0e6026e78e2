// ReviewSession's words: each turn word by word with the fixes it shows, the
// edit a selection of words makes, and why an edit or a fix revert of some
// words would be refused, dry-run against the saved transcript.

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Review/ReviewSession.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/PostProcessing/WordFixes/SessionWordFixRevert.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren {

namespace {

// Turns are laid out as words carrying their fix marks, and selections of words become edit
// requests. The layout is kept in the turn caches. The refusal questions run the real edit or
// revert against the saved transcript, discard the result and keep only the error message. They
// need the word checks for the current snapshot, and each answer is remembered under a key naming
// the action and its words. wordEditRequest is the shared gate: both edits and reverts of review
// edits pass through it.
constexpr char wordsKeySeparator = '\x1f';

const char* const wordsGoneRefusal = "Those words are no longer in the transcript; reload and try again.";
const char* const twoSegmentsRefusal = "Words of two segments cannot be edited together yet; edit each part on its own.";
const char* const echoBetweenRefusal = "Words hidden as echo lie between these words; edit them one at a time.";
const char* const notShownRefusal = "Some of these words are not shown (hidden as echo); edit the words you see.";
const char* const twoTurnsRefusal = "Words of two turns cannot be edited together yet; edit each turn's words on its own.";
const char* const notFixedRefusal = "That word was not fixed automatically.";

// True when one of the spans of segment `segmentID` holds `word`.
bool spansHoldWord(const std::vector<WordSpan>& spans, const std::string& segmentID, std::int64_t word) {
    return std::any_of(spans.begin(), spans.end(),
                       [&](const WordSpan& span) { return span.segmentID == segmentID && span.contains(word); });
}

// These kinds are undone through SessionWordFixRevert, while a review edit is undone by a further
// edit that puts the heard words back.
bool isAutomaticFixKind(const TranscriptWordFixKind& kind) {
    return kind == TranscriptWordFixKind::correction || kind == TranscriptWordFixKind::term;
}

// The stretch counts UTF-16 units, so it has to be cut from the unit string; the same offsets in
// the UTF-8 text would land elsewhere after any non-ASCII character.
std::string decodedUnitStretch(const std::u16string& units, HalfOpenRange stretch) {
    return UTF16::decoded(std::u16string_view(units).substr(static_cast<std::size_t>(stretch.lowerBound),
                                                            static_cast<std::size_t>(stretch.count())));
}

}  // namespace

// An unknown turn yields a shared empty list, so the returned reference is valid in that case too.
const std::vector<ReviewWord>& ReviewSession::words(std::string_view turnID) {
    requireMainThread();
    static const std::vector<ReviewWord> none;
    const std::optional<ProjectedTurn> found = turn(turnID);
    if (!found) return none;
    return words(*found);
}

// On a cache miss, each span is handled in three steps: collect the segment's fixes as marks,
// spread the marks over the span's words, then make one entry per word.
const std::vector<ReviewWord>& ReviewSession::words(const ProjectedTurn& turn) {
    requireMainThread();
    if (const std::vector<ReviewWord>* cached = turnCaches_.words(turn)) return *cached;

    std::vector<ReviewWord> made;
    for (const WordSpan& span : turn.spans) {
        const auto segmentAt = state_.segments.find(span.segmentID);
        if (segmentAt == state_.segments.end()) continue;
        const TranscriptSegment& segment = segmentAt->second;
        const std::vector<EffectiveWord> effective = WordTiming::effectiveWords(segment);
        const auto count = static_cast<std::int64_t>(effective.size());
        // A span that does not fit the segment's words is skipped whole, since the indexing below
        // relies on these bounds.
        if (span.first < 0 || span.first >= span.end || span.end > count) continue;
        const std::u16string units = UTF16::units(segment.text);

        struct Mark {
            const TranscriptWordFix* fix;
            bool revertible;
        };
        std::vector<Mark> marks;
        const std::vector<std::vector<WordSpan>>* owners = nullptr;  // found when a review edit needs them
        // A damaged segment gets no marks, because its fix ranges cannot be matched to its words;
        // the words themselves are still listed.
        if (segment.fixes && !TranscriptWordEdit::isDamaged(segment, effective)) {
            for (const TranscriptWordFix& fix : *segment.fixes) {
                if (isAutomaticFixKind(fix.kind)) {
                    marks.push_back({&fix, true});
                    continue;
                }
                if (fix.kind != TranscriptWordFixKind::reviewEdit) continue;
                // The range is checked before extent uses it. A fix that fails the check is not
                // dropped here but goes on to the revertible test below.
                if (fix.first >= 0 && fix.first < fix.end && fix.end <= count) {
                    const HalfOpenRange stretch =
                        TranscriptWordEdit::extent({fix.first, fix.end}, effective, units);
                    // An edit that left the words as they were heard changes
                    // nothing visible: no mark.
                    if (!stretch.isEmpty() && TranscriptWordEdit::cleaned(fix.heard) ==
                                                  TranscriptWordEdit::cleaned(decodedUnitStretch(units, stretch))) {
                        continue;
                    }
                }
                // A reversed or empty range names no word to put back.
                bool revertible = fix.first < fix.end;
                // A review edit can be put back from this turn only if the turn holds all of its
                // words. For an edit over words 4 to 6 in a turn holding just 4 and 5, the loop
                // stops at 6 with false.
                for (std::int64_t word = fix.first; revertible && word < fix.end; ++word) {
                    revertible = spansHoldWord(turn.spans, span.segmentID, word);
                }
                // Owners are looked up only for an edit that passed the test above, and at most
                // once per span.
                if (revertible && owners == nullptr) {
                    owners = &turnCaches_.segmentOwners(state_.projection, span.segmentID);
                }
                // The short circuit matters: owners may still be null when revertible is already
                // false.
                revertible = revertible &&
                             TranscriptWordEdit::sameOwners(HalfOpenRange{fix.first, fix.end}, span.segmentID, *owners);
                marks.push_back({&fix, revertible});
            }
        }

        // The slots point into marks, so marks must be complete by now; another push_back could
        // move its elements and leave the pointers dangling.
        std::vector<const Mark*> markOf(static_cast<std::size_t>(span.end - span.first), nullptr);
        for (const Mark& mark : marks) {
            // The fix is clipped to the span. With a span of 5 to 9 and a fix of 3 to 7, ends
            // excluded, words 5 and 6 are marked in slots 0 and 1. Where fixes overlap, the later
            // one in the list wins.
            const std::int64_t lo = std::max(mark.fix->first, span.first);
            const std::int64_t hi = std::min(mark.fix->end, span.end);
            for (std::int64_t word = lo; word < hi; ++word) markOf[static_cast<std::size_t>(word - span.first)] = &mark;
        }

        for (std::int64_t word = span.first; word < span.end; ++word) {
            const EffectiveWord& timed = effective[static_cast<std::size_t>(word)];
            const Mark* const mark = markOf[static_cast<std::size_t>(word - span.first)];
            const HalfOpenRange stretch = TranscriptWordEdit::extent({word, word + 1}, effective, units);
            std::optional<std::string> shown;
            // A word with no stretch of its own in the segment text gets no shown text, which is
            // distinct from an empty string.
            if (!stretch.isEmpty()) shown = decodedUnitStretch(units, stretch);
            // The fix is copied into the word, so the cached list does not depend on the segment's
            // own storage. A word without a mark counts as revertible.
            made.emplace_back(WordRef{span.segmentID, word}, timed.text, timed.start,
                              mark ? std::optional<TranscriptWordFix>(*mark->fix) : std::nullopt,
                              mark ? mark->revertible : true, std::move(shown));
        }
    }
    return turnCaches_.keepWords(turn, std::move(made));
}

std::optional<std::string> ReviewSession::shownText(const std::vector<WordRef>& refs) const {
    requireMainThread();
    if (refs.empty()) return std::nullopt;
    const std::string& segmentID = refs.front().segmentID;
    std::int64_t lo = refs.front().word;
    std::int64_t hi = refs.front().word;
    for (const WordRef& ref : refs) {
        if (ref.segmentID != segmentID) return std::nullopt;
        lo = std::min(lo, ref.word);
        hi = std::max(hi, ref.word);
    }
    const auto segment = state_.segments.find(segmentID);
    if (segment == state_.segments.end()) return std::nullopt;
    // The refs may come in any order but must span as many words as there are refs: 4 and 6 span
    // three words with two refs, so there is no single text to show.
    if (hi - lo + 1 != static_cast<std::int64_t>(refs.size())) return std::nullopt;
    return TranscriptWordEdit::shownText(segment->second, lo, hi + 1);
}

// Turns a selection into an edit request or throws the first refusal that applies. The order of
// the checks decides which message the user sees, from missing or mixed segments through gaps and
// hidden words to turns.
ReviewSession::WordEditTarget ReviewSession::wordEditRequest(const std::vector<WordRef>& refs, std::string text,
                                                             bool verbatim, const SeenCheck& shownAsSeen) const {
    requireMainThread();
    if (refs.empty()) throw AurenError::invalidInput(wordsGoneRefusal);
    const std::string& segmentID = refs.front().segmentID;
    std::vector<std::int64_t> indexes;
    indexes.reserve(refs.size());
    for (const WordRef& ref : refs) {
        if (ref.segmentID != segmentID) throw AurenError::invalidInput(twoSegmentsRefusal);
        indexes.push_back(ref.word);
    }
    std::sort(indexes.begin(), indexes.end());
    // Once sorted, 4, 5, 7 span 7 - 4 + 1 = 4 words but hold 3, so a word between them was not
    // selected.
    if (indexes.back() - indexes.front() + 1 != static_cast<std::int64_t>(indexes.size())) {
        throw AurenError::invalidInput(echoBetweenRefusal);
    }
    const auto segmentAt = state_.segments.find(segmentID);
    if (segmentAt == state_.segments.end()) throw AurenError::invalidInput(wordsGoneRefusal);
    const TranscriptSegment& segment = segmentAt->second;
    // An optional check by the caller, run once the segment is known to exist and before any
    // ownership test, so its error comes ahead of theirs.
    if (shownAsSeen) shownAsSeen(segment);

    const std::vector<std::vector<WordSpan>>& segmentOwners =
        turnCaches_.segmentOwners(state_.projection, segmentID);
    // Each word is tested alone first, so a word that no turn holds gets the message about hidden
    // words instead of the one about two turns.
    for (const std::int64_t word : indexes) {
        const bool owned = std::any_of(segmentOwners.begin(), segmentOwners.end(), [&](const std::vector<WordSpan>& spans) {
            return spansHoldWord(spans, segmentID, word);
        });
        if (!owned) throw AurenError::invalidInput(notShownRefusal);
    }
    // Turns may overlap, so a word can have several owners; it is enough that one of them holds
    // the whole selection.
    const bool oneTurn = std::any_of(segmentOwners.begin(), segmentOwners.end(), [&](const std::vector<WordSpan>& spans) {
        return std::all_of(indexes.begin(), indexes.end(),
                           [&](std::int64_t word) { return spansHoldWord(spans, segmentID, word); });
    });
    if (!oneTurn) throw AurenError::invalidInput(twoTurnsRefusal);
    // The owners are compared over the range takingInMarks returns, while the request below keeps
    // only the selected words.
    if (!TranscriptWordEdit::sameOwners(ReviewWordEditRules::takingInMarks(indexes, segment), segmentID, segmentOwners)) {
        throw TranscriptWordEdit::overlappingTurns();
    }

    TranscriptWordEdit::Request request;
    request.segmentID = segmentID;
    request.first = indexes.front();
    // The end is exclusive: words 4, 5, 6 give first 4 and end 7.
    request.end = indexes.back() + 1;
    request.text = std::move(text);
    request.verbatim = verbatim;
    request.restoresRemoved = false;
    return {std::move(request), segment};
}

namespace {

// The revision the saved transcript was fixed from, as the checks read it;
// none when it names none. Throws baseUnreadable when it names one that did
// not read.
std::optional<Transcript> dryRunBase(const Transcript& saved, const ReviewWordChecks& checks) {
    if (!saved.fixedFrom) return std::nullopt;
    if (!checks.base) throw ReviewSession::baseUnreadable;
    return checks.base;
}

// The message of the error `dryRun` throws; none when it throws nothing.
template <class DryRun>
std::optional<std::string> dryRunRefusal(DryRun dryRun) {
    try {
        dryRun();
        return std::nullopt;
    } catch (const AurenError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

}  // namespace

// None means either that the edit would be accepted or that nothing can be said yet, because the
// selection is empty or the checks for this snapshot are not ready. Callers cannot tell the two
// apart.
std::optional<std::string> ReviewSession::wordEditRefusal(const std::vector<WordRef>& refs) {
    requireMainThread();
    const WordChecks* const ready = wordCheckReads_.ready(state_.snapshot);
    if (refs.empty() || !ready) return std::nullopt;
    std::int64_t lo = refs.front().word;
    std::int64_t hi = refs.front().word;
    for (const WordRef& ref : refs) {
        lo = std::min(lo, ref.word);
        hi = std::max(hi, ref.word);
    }
    // The count of refs is part of the key because the ends alone do not describe a selection: 4,
    // 6 and 4, 5, 6 share both ends, yet the first is refused for its gap.
    std::string key = "edit";
    for (const std::string& part : {refs.front().segmentID, std::to_string(lo), std::to_string(hi),
                                    std::to_string(refs.size())}) {
        key += wordsKeySeparator;
        key += part;
    }
    // The remembered answer is itself optional: a null pointer means not asked before, while a
    // pointer to an empty value means asked and not refused.
    if (const auto* known = wordCheckReads_.answer(key)) return *known;

    std::optional<std::string> answer = dryRunRefusal([&] {
        // The request starts with empty text because the placeholder is made from the segment and
        // range that only the finished target provides.
        WordEditTarget target = wordEditRequest(refs, "", false);
        target.request.text = ReviewWordEditRules::placeholder(target.segment, target.request.first, target.request.end);
        const std::optional<Transcript> base = dryRunBase(state_.snapshot.transcript, *ready);
        SessionWordEdit::edited(target.request, state_.snapshot.transcript, base, state_.snapshot.projection,
                                state_.env.get().wallNow());
    });
    wordCheckReads_.remember(std::move(key), answer);
    return answer;
}

// Follows the same path a revert would take for the fix covering the word. As with edits, none can
// also mean that the checks are not ready.
std::optional<std::string> ReviewSession::revertRefusal(const WordRef& ref) {
    requireMainThread();
    const WordChecks* const ready = wordCheckReads_.ready(state_.snapshot);
    if (!ready) return std::nullopt;
    std::string key = "revert";
    key += wordsKeySeparator;
    key += ref.segmentID;
    key += wordsKeySeparator;
    key += std::to_string(ref.word);
    if (const auto* known = wordCheckReads_.answer(key)) return *known;

    std::optional<std::string> answer = dryRunRefusal([&] {
        const auto segmentAt = state_.segments.find(ref.segmentID);
        if (segmentAt == state_.segments.end() || !segmentAt->second.fixes) throw AurenError::invalidInput(notFixedRefusal);
        const std::vector<TranscriptWordFix>& fixes = *segmentAt->second.fixes;
        const auto covers = [&](const TranscriptWordFix& fix) { return fix.first <= ref.word && ref.word < fix.end; };
        const Transcript& saved = state_.snapshot.transcript;

        // A review edit is looked for first, so where it and an automatic fix cover the same word,
        // the review edit is the one tested.
        const auto edit = std::find_if(fixes.begin(), fixes.end(), [&](const TranscriptWordFix& fix) {
            return fix.kind == TranscriptWordFixKind::reviewEdit && covers(fix);
        });
        if (edit != fixes.end()) {
            std::vector<WordRef> refs;
            // The revert takes in every word of the edit, not just the one asked about. The list
            // cannot be empty, since covers has already found a word inside the range.
            for (std::int64_t word = edit->first; word < edit->end; ++word) refs.push_back({ref.segmentID, word});
            // Putting words back is itself an edit, with the heard text taken verbatim, so it
            // meets the same ownership refusals as a typed one.
            const WordEditTarget target = wordEditRequest(refs, edit->heard, true);
            const std::optional<Transcript> base = dryRunBase(saved, *ready);
            SessionWordEdit::edited(target.request, saved, base, state_.snapshot.projection,
                                    state_.env.get().wallNow());
            // Leaves only the dry run, with no error, so the answer is none. The general revert
            // refusal below thus applies to automatic fixes alone.
            return;
        }
        const auto automatic = std::find_if(fixes.begin(), fixes.end(), [&](const TranscriptWordFix& fix) {
            return isAutomaticFixKind(fix.kind) && covers(fix);
        });
        if (automatic == fixes.end()) throw AurenError::invalidInput(notFixedRefusal);
        const std::optional<Transcript> base = dryRunBase(saved, *ready);
        SessionWordFixRevert::reverted(ref, saved, base, state_.env.get().wallNow());
        // Asked last, so an error specific to this word takes precedence over the refusal held for
        // the whole snapshot.
        if (ready->revertRefusal) throw AurenError::invalidInput(*ready->revertRefusal);
    });
    // An answer of none is remembered too, which spares a repeat of the dry run for words that can
    // be reverted.
    wordCheckReads_.remember(std::move(key), answer);
    return answer;
}

}  // namespace auren
