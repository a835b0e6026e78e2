/*
 * Applies the text corrections among the hints to a working copy of a transcript and counts how
 * each one ended. Corrections of the same live words are first merged into one group. For each
 * group both the heard texts and the corrected text are located: if the heard text ranks better it
 * is replaced, otherwise the place that already shows the correction is only marked. Groups run
 * one after another on the same copy, so a later group sees what earlier ones changed, and the
 * location index is invalidated with every change. The result gets a new identity only if
 * something was applied.
 */
#include "AurenMeeting/Live/LiveHints/LiveHintsTextOutcome.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintsAcrossSegments.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintsLocating.hpp"

namespace auren::LiveHints {

namespace {

// One group of text corrections of the same live words: the first hint with
// the latest hint's action, and the heard text of every hint in order.
struct TextHint {
    LiveHint hint;
    std::vector<std::string> heard;
};

// Groups keep the order of their first hint, and that hint's times are the ones used for locating.
// Two hints for the same words, heard as "Jon" and then "Jone", become one group with both heard
// texts and the second hint's action, and count once in the outcome.
std::vector<TextHint> textHintGroups(const std::vector<LiveHint>& hints) {
    std::vector<TextHint> groups;
    std::map<std::tuple<std::string, std::int64_t, std::int64_t>, std::size_t> byWords;
    for (const auto& hint : hints) {
        if (!hint.action.isReplaceText()) continue;
        // groups.size() is the index the new group is about to get; when the key is already there,
        // `found` keeps the index of the earlier group.
        const auto [found, added] = byWords.try_emplace({hint.segmentID, hint.firstWord, hint.endWord}, groups.size());
        if (added) {
            groups.push_back(TextHint{hint, {hint.heard}});
        } else {
            groups[found->second].hint.action = hint.action;
            groups[found->second].heard.push_back(hint.heard);
        }
    }
    return groups;
}

// The range must lie inside the text: substr throws when its start is past the end.
std::string textOutcomeUnits(const std::string& text, const HalfOpenRange& range) {
    const std::u16string units = UTF16::units(text);
    return UTF16::decoded(std::u16string_view(units).substr(static_cast<std::size_t>(range.lowerBound),
                                                            static_cast<std::size_t>(range.count())));
}

std::string textOutcomeWordsJoined(std::string_view text) { return joined(Graphemes::splitAtWhitespace(text), " "); }

// Where the transcript already shows the corrected text exactly, with the
// characters it occupies when that is one segment.
struct ShownCorrection {
    LocatedMatch located;
    // Empty when the match runs over several segments; marked() picks its way by this.
    std::optional<HalfOpenRange> range;
};

enum class TextResult { applied, alreadyApplied, unmatched };

// The work on one working transcript: its location index follows every
// segment that changes.
class TextApplication {
public:
    explicit TextApplication(const Transcript& transcript) : working_(transcript), index_(transcript) {}

    const Transcript& transcript() const { return working_; }

    TextResult apply(const TextHint& group) {
        const std::string& corrected = group.hint.action.text();
        const auto shown = shownCorrection(group.hint, corrected);
        std::optional<LocatedMatch> heardMatch;
        const std::string* heardText = nullptr;
        // Goes from the latest heard text to the earliest. Only a strictly better match replaces
        // the one held, so on a tie the latest heard text wins.
        for (auto heard = group.heard.rbegin(); heard != group.heard.rend(); ++heard) {
            auto found = locatedMatch(group.hint, working_, *heard, index_);
            if (found && (!heardMatch || ranksBefore(*found, *heardMatch))) {
                heardMatch = std::move(found);
                heardText = &*heard;
            }
        }
        // The heard text must rank strictly before the shown correction to be replaced. On a tie
        // the correction counts as present and is only marked.
        if (!shown || (heardMatch && ranksBefore(*heardMatch, shown->located))) {
            if (!heardMatch) return TextResult::unmatched;
            return replaced(heardMatch->match, corrected, *heardText);
        }
        return marked(*shown, corrected);
    }

private:
    std::optional<ShownCorrection> shownCorrection(const LiveHint& hint, const std::string& corrected) {
        auto located = locatedMatch(hint, working_, corrected, index_);
        if (!located) return std::nullopt;
        const Match& match = located->match;
        if (match.parts.size() == 1) {
            const Match::Part& part = match.parts.front();
            const auto& segment = working_.segments[static_cast<std::size_t>(part.segment)];
            const auto range = characterRange(part.words, corrected, segment);
            // Locating ignores case and punctuation, so "john" is found for "John". The characters
            // themselves are compared here, and a place that differs in case does not count as
            // showing the correction.
            if (!range || !Unicode::canonicallyEqual(textOutcomeUnits(segment.text, *range), corrected))
                return std::nullopt;
            return ShownCorrection{std::move(*located), range};
        }
        const auto displayed = displayedText(match, corrected, working_);
        // The displayed text joins its parts with single spaces, so the white space of the
        // correction is brought to the same form before comparing.
        if (!displayed || *displayed != textOutcomeWordsJoined(corrected)) return std::nullopt;
        return ShownCorrection{std::move(*located), std::nullopt};
    }

    TextResult replaced(const Match& match, const std::string& corrected, const std::string& heard) {
        if (match.parts.size() > 1) return across(match, corrected, heard, false);
        const auto index = static_cast<std::size_t>(match.parts.front().segment);
        const TranscriptSegment& segment = working_.segments[index];
        const auto working = WordFixes::Working::of(segment, true);
        if (!working) return TextResult::unmatched;
        // The range is made from the heard text, not the corrected one, so the heard text decides
        // which surrounding punctuation is replaced along with the words.
        const auto range = characterRange(match.parts.front().words, heard, segment);
        if (!range) return TextResult::unmatched;
        const WordFixes::Replacement replacement{*range,
                                                 corrected,
                                                 TranscriptWordFixKind::liveCorrection,
                                                 heard,
                                                 wordsTouched(*range, segment),
                                                 std::nullopt,
                                                 std::nullopt};
        // A fix that leaves the segment as it was counts as unmatched, since the correction was
        // not shown there before either.
        return replacing(index, WordFixes::finished(WordFixes::applying({replacement}, *working), segment),
                         TextResult::unmatched);
    }

    TextResult marked(const ShownCorrection& shown, const std::string& corrected) {
        // The corrected text stands in for the heard one, because it is what the transcript shows
        // at this place already.
        if (!shown.range) return across(shown.located.match, corrected, corrected, true);
        const HalfOpenRange& range = *shown.range;
        const auto index = static_cast<std::size_t>(shown.located.match.parts.front().segment);
        const TranscriptSegment& segment = working_.segments[index];
        auto working = WordFixes::Working::of(segment, true);
        if (!working) return TextResult::unmatched;
        // Only a mark of the same kind on exactly the same range counts as done; one that merely
        // overlaps is dealt with below.
        const bool alreadyMarked = std::any_of(working->marks.begin(), working->marks.end(), [&](const auto& mark) {
            return mark.range == range && mark.kind == TranscriptWordFixKind::liveCorrection;
        });
        if (alreadyMarked) return TextResult::alreadyApplied;
        // Has to be asked before the overlapping marks are erased, while they are still there to
        // be seen. The segment is then left untouched.
        if (overlapsReviewEdit(range, *working)) return TextResult::unmatched;
        // Erasing comes before adding, or the new mark would be removed along with those it
        // overlaps.
        std::erase_if(working->marks, [&](const auto& mark) { return mark.range.overlaps(range); });
        working->marks.push_back(WordFixes::Working::Mark{range, corrected, TranscriptWordFixKind::liveCorrection,
                                                          wordsTouched(range, segment), std::nullopt});
        // The new mark was added at the end; sorting puts it in its place by start and keeps the
        // order of marks that start together.
        std::stable_sort(working->marks.begin(), working->marks.end(),
                         [](const auto& a, const auto& b) { return a.range.lowerBound < b.range.lowerBound; });
        return replacing(index, WordFixes::finished(*working, segment), TextResult::alreadyApplied);
    }

    TextResult across(const Match& match, const std::string& corrected, const std::string& heard, bool markingOnly) {
        auto result = applyingAcrossSegments(match, corrected, heard, heard, working_, markingOnly);
        if (!result) return TextResult::unmatched;
        // An equal transcript means nothing was changed: when only marking, the marks were there
        // already; when replacing, the correction found no hold.
        if (*result == working_) return markingOnly ? TextResult::alreadyApplied : TextResult::unmatched;
        working_ = std::move(*result);
        // Only the segments of the match are made anew, so this relies on the call above changing
        // no others. Locations of any other changed segment would go stale.
        for (const auto& part : match.parts) index_.invalidate(static_cast<std::size_t>(part.segment));
        return TextResult::applied;
    }

    // Puts the finished segment in place; `unchanged` when it equals the old.
    TextResult replacing(std::size_t index, TranscriptSegment finished, TextResult unchanged) {
        // Compared before storing, so an unchanged segment keeps its locations in the index.
        if (finished == working_.segments[index]) return unchanged;
        working_.segments[index] = std::move(finished);
        index_.invalidate(index);
        return TextResult::applied;
    }

    Transcript working_;
    LocationIndex index_;
};

}  // namespace

TextOutcome applyingText(const std::vector<LiveHint>& hints, const Transcript& transcript, Date now) {
    TextOutcome outcome;
    TextApplication application(transcript);
    for (const auto& group : textHintGroups(hints)) {
        switch (application.apply(group)) {
            case TextResult::applied: ++outcome.applied; break;
            case TextResult::alreadyApplied: ++outcome.alreadyApplied; break;
            case TextResult::unmatched: ++outcome.unmatched; break;
        }
    }
    // With nothing applied the input goes back with its own id and date, and `now` is not used.
    if (outcome.applied == 0) {
        outcome.transcript = transcript;
        return outcome;
    }
    outcome.transcript = application.transcript();
    outcome.transcript.id = newUUIDString();
    outcome.transcript.createdAt = now;
    // Points to the first transcript of the chain, not the previous one: if B was corrected from
    // A, correcting B gives a transcript that again names A.
    outcome.transcript.liveCorrectedFrom = transcript.liveCorrectedFrom.value_or(transcript.id);
    return outcome;
}

}  // namespace auren::LiveHints
