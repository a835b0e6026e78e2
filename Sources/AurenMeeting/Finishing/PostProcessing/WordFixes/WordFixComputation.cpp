/*
 * Builds a fixed revision of a transcript from working copies of its segments. Earlier review
 * reverts are marked first, then corrections are applied, and then word-list phrases are looked up
 * in the corrected text. Terms accepted in an earlier revision settle some of those places, and a
 * local model is asked about the others one by one. Replacements are gathered per segment and
 * applied after the last question, so the ranges of the matches stay valid until then. Timeouts,
 * failures and a missing model end up in notes and a completeness flag, while a stop request
 * throws CancellationError.
 */
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixComputation.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/TextRepair/HeardAsJudge.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixCarrying.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::WordFixStage {

namespace {

// A word-list phrase written in one segment's working text.
struct TermPlace {
    // Index into both the transcript's segments and the working copies. The match's range holds
    // only as long as the text of that copy is unchanged.
    std::size_t segment = 0;
    CorrectionList::Match match;
};

using FixingWorking = std::vector<std::optional<WordFixes::Working>>;
using FixingReplacements = std::map<std::size_t, std::vector<WordFixes::Replacement>>;

HalfOpenRange fixingRange(const CorrectionList::Match& match) {
    const auto lower = static_cast<std::int64_t>(match.range.location.value);
    return HalfOpenRange{lower, lower + static_cast<std::int64_t>(match.range.length)};
}

// Writes the phrase as the list spells it. No heard text is passed along, unlike in
// preservingPriorFixes, which hands on the earlier one.
WordFixes::Replacement fixingTerm(const TermPlace& place) {
    return WordFixes::Replacement{fixingRange(place.match), place.match.correction.meant, TranscriptWordFixKind::term,
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

void fixingCheck(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// The places where a word-list phrase stands over words nothing fixed yet,
// by segment and then text order.
std::vector<TermPlace> fixingPlaces(const FixingWorking& working, const CorrectionList& terms) {
    std::vector<TermPlace> places;
    if (terms.entries().empty()) return places;
    for (std::size_t s = 0; s < working.size(); ++s) {
        if (!working[s]) continue;
        for (auto& match : terms.matches(working[s]->text)) {
            const HalfOpenRange range = fixingRange(match);
            // A mark over any part of the match rules it out. This is how a carried review revert
            // keeps its place from being asked about again.
            const bool overMark = std::any_of(working[s]->marks.begin(), working[s]->marks.end(),
                                              [&](const WordFixes::Working::Mark& mark) { return mark.range.overlaps(range); });
            if (!overMark) places.push_back(TermPlace{s, std::move(match)});
        }
    }
    return places;
}

// The places an accepted term of the earlier revision does not claim; the
// claimed ones become term replacements. Each accepted term serves one
// place, the nearest qualifying one of the earlier places first.
std::vector<TermPlace> fixingCarryTerms(std::vector<TermPlace> places, const Transcript& transcript,
                                        const FixingWorking& working, const std::vector<AcceptedTerm>& accepted,
                                        FixingReplacements& replacements) {
    if (accepted.empty()) return places;
    std::vector<bool> used(accepted.size(), false);
    std::vector<TermPlace> left;
    for (auto& place : places) {
        const TranscriptSegment& segment = transcript.segments[place.segment];
        const auto& copy = working[place.segment];
        // The outer optional says whether the place was looked up, the inner one whether it has a
        // location. The lookup finishes a whole segment, so it waits until an accepted term agrees
        // in segment and wording.
        std::optional<std::optional<FixLocation>> placeLocation;  // computed once, when first needed
        std::optional<std::size_t> winner;
        double nearest = 0;
        for (std::size_t a = 0; copy && a < accepted.size(); ++a) {
            const AcceptedTerm& term = accepted[a];
            if (used[a] || term.segmentID != segment.id) continue;
            if (normalized(term.heard) != normalized(place.match.heard)) continue;
            // Containing the term is enough, because the visible text covers whole words and may
            // hold more: "Lisbon." still fits the term "Lisbon". Letter case counts here, unlike
            // for the heard text above.
            if (term.visible.find(place.match.correction.meant) == std::string::npos) continue;
            if (!placeLocation) placeLocation = location(place.match, *copy, segment);
            // Without a location no accepted term can be compared, so the place goes on to the
            // questions.
            if (!*placeLocation) break;
            const auto apart = distance(term.location, **placeLocation);
            if (!apart.within) continue;
            // Places choose in their own order: an earlier place takes its nearest term even if a
            // later place lies closer to it.
            if (!winner || apart.distance < nearest) {
                winner = a;
                nearest = apart.distance;
            }
        }
        if (!winner) {
            left.push_back(std::move(place));
            continue;
        }
        // One accepted term settles one place; a second place with the same phrase needs another
        // accepted term or a question.
        used[*winner] = true;
        replacements[place.segment].push_back(fixingTerm(place));
    }
    return left;
}

// Segment indices by start (a start that is not a number last), then track
// name (none counts as empty), then transcript order.
std::vector<std::size_t> fixingTimeOrder(const Transcript& transcript) {
    std::vector<std::size_t> order(transcript.segments.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const TranscriptSegment& x = transcript.segments[a];
        const TranscriptSegment& y = transcript.segments[b];
        const bool xNaN = std::isnan(x.start);
        const bool yNaN = std::isnan(y.start);
        // Ordinary comparison with a value that is not a number is always false, which would break
        // the ordering the sort needs. Such starts are set apart first, and two of them are
        // ordered by track.
        if (xNaN != yNaN) return yNaN;
        if (!xNaN && x.start != y.start) return x.start < y.start;
        return x.track.value_or(std::string()) < y.track.value_or(std::string());
    });
    return order;
}

std::string fixingPlaceWord(std::int64_t count) { return count == 1 ? "place" : "places"; }

// The state of the questions of one call.
struct FixingAsking {
    std::int64_t asked = 0;
    std::int64_t timedOut = 0;
    std::int64_t failed = 0;
    // Any other answer, even a failed one, sets this back to zero.
    std::int64_t timedOutInARow = 0;
    // Places within the question limit that were given up after too many timeouts in a row; empty
    // when that did not happen.
    std::optional<std::int64_t> stoppedWithLeft;
    // Starts as true, so a call with nothing to ask counts as complete.
    bool complete = true;
    // The reason why a language has no model; with several such languages the last one met stays.
    std::optional<std::string> unavailable;
};

// Everything one question is asked with.
struct FixingQuestionContext {
    const Transcript& transcript;
    const std::string& title;
    const WordFixDependencies& dependencies;
    const std::optional<ScreenContextRecord>& screenContext;
    // Held by reference, so the copies must not change while questions are being asked.
    const FixingWorking& working;
    std::vector<std::size_t> order;
    // The inverse of `order`: an order of 2, 0, 1 gives positions 1, 2, 0.
    std::vector<std::size_t> positionInOrder;
};

// Neighbours follow time, not transcript index, so the text before or after may come from another
// track. A neighbour without a working copy gives nothing; the search does not go on to the next
// one.
std::optional<std::string> fixingNeighbourText(const FixingQuestionContext& context, std::size_t segment, int step) {
    const std::size_t position = context.positionInOrder[segment];
    if (step < 0 && position == 0) return std::nullopt;
    if (step > 0 && position + 1 >= context.order.size()) return std::nullopt;
    const std::size_t neighbour = context.order[step < 0 ? position - 1 : position + 1];
    const auto& copy = context.working[neighbour];
    if (!copy) return std::nullopt;
    return copy->text;
}

std::vector<std::string> fixingScreenEvidence(const FixingQuestionContext& context, const TermPlace& place) {
    if (!context.screenContext) return {};
    const TranscriptSegment& segment = context.transcript.segments[place.segment];
    // The whole segment is the window when the match has no location of its own.
    double from = segment.start;
    double to = segment.end;
    if (const auto where = location(place.match, *context.working[place.segment], segment)) {
        // The tolerance is a quarter of the stretch's length, so twice that reaches just to its
        // ends; short stretches get at least one second on each side. A midpoint of 30 with
        // tolerance 0.2 gives 29 to 31.
        const double halfWidth = std::max(2 * where->tolerance, 1.0);
        from = where->midpoint - halfWidth;
        to = where->midpoint + halfWidth;
    }
    return context.screenContext->words(from, to, screenEvidenceCharacters);
}

HeardAsJudge::Question fixingQuestion(const FixingQuestionContext& context, const TermPlace& place) {
    // The copy exists, because fixingPlaces makes places only for segments that have one.
    const auto& text = context.working[place.segment]->text;
    const auto around = HeardAsJudge::context(place.match.range, text, fixingNeighbourText(context, place.segment, -1),
                                              fixingNeighbourText(context, place.segment, 1));
    return HeardAsJudge::Question{context.title, around.before, place.match.heard, around.after,
                                  place.match.correction.meant, fixingScreenEvidence(context, place)};
}

// Asks about the first places (at most 500), one at a time, and appends a
// term replacement for each place the model settles for the term.
FixingAsking fixingAsk(const FixingQuestionContext& context, const std::vector<TermPlace>& places,
                       const std::function<void(double)>& progress, FixingReplacements& replacements,
                       const std::stop_token& stop) {
    FixingAsking state;
    const std::size_t limit = std::min(places.size(), maximumQuestions);
    // One lookup per language and call; a language without a model is remembered too.
    std::map<std::string, WordFixDependencies::Model> models;
    for (std::size_t k = 0; k < limit; ++k) {
        fixingCheck(stop);
        // Tested before the next question, so the current place counts as left: with a limit of
        // 10, stopping at index 4 leaves 6.
        if (state.timedOutInARow >= timeoutsInARowToStop) {
            state.stoppedWithLeft = static_cast<std::int64_t>(limit - k);
            break;
        }
        const TermPlace& place = places[k];
        const TranscriptSegment& segment = context.transcript.segments[place.segment];
        const std::string language = segment.language.value_or(context.transcript.locale);
        auto cached = models.find(language);
        if (cached == models.end()) cached = models.emplace(language, context.dependencies.model(language)).first;
        const ModelFunction* model = cached->second.function();
        // Only places in this language are skipped, and they do not count as asked. Places in
        // other languages are still put to their models.
        if (!model) {
            const std::string* reason = cached->second.reason();
            state.unavailable = reason ? *reason : std::string();
            state.complete = false;
            continue;
        }
        // Reported before the question is counted, so it starts at 0 and stays below 1; skipped
        // places do not move it.
        if (progress) progress(static_cast<double>(state.asked) / static_cast<double>(limit));
        const HeardAsJudge::Question question = fixingQuestion(context, place);
        state.asked += 1;
        const auto timeout = cached->second.timeFor(context.dependencies.timeout, HeardAsJudge::instructions,
                                                    HeardAsJudge::prompt(question));
        const auto answer = HeardAsJudge::ask(question, *model, timeout, stop);
        // A stop that came in during the question must throw here, before its answer is recorded.
        fixingCheck(stop);
        state.timedOutInARow = answer == HeardAsJudge::Answer::timedOut ? state.timedOutInARow + 1 : 0;
        switch (answer) {
            case HeardAsJudge::Answer::term: replacements[place.segment].push_back(fixingTerm(place)); break;
            // Keeping the heard words is a full answer, so the check still counts as complete.
            case HeardAsJudge::Answer::keep: break;
            case HeardAsJudge::Answer::timedOut:
                state.timedOut += 1;
                state.complete = false;
                break;
            case HeardAsJudge::Answer::failed:
                state.failed += 1;
                state.complete = false;
                break;
        }
    }
    if (places.size() > maximumQuestions) state.complete = false;
    return state;
}

// Turns the counts into sentences for the user. `placesLeft` is the number of places after carried
// terms were taken out, including those past the question limit.
std::vector<std::string> fixingNotes(const FixingAsking& state, std::size_t placesLeft) {
    std::vector<std::string> notes;
    // The places left unchecked for want of an answer in time come first.
    if (state.timedOut > 0) notes.push_back(timedOutNote(state.timedOut));
    if (state.stoppedWithLeft) {
        // Counts only places within the limit; those past it get their own note below, so no place
        // is counted in both.
        const std::int64_t left = *state.stoppedWithLeft;
        notes.push_back("The local model stopped answering, so the last " + std::to_string(left)
                        + (left == 1 ? " place was" : " places were") + " not checked.");
    }
    if (state.unavailable) {
        // A reason that is a whole sentence already ends with its full stop.
        const std::string& reason = *state.unavailable;
        // An empty reason gets a full stop as well.
        const bool stopped = !reason.empty() && reason.back() == '.';
        notes.push_back("The word list's often-heard-as phrases were not checked: " + reason + (stopped ? "" : "."));
    }
    if (placesLeft > maximumQuestions) {
        // With a limit of 500, 503 places give "3 places past the first 500 were not checked."
        const auto over = static_cast<std::int64_t>(placesLeft - maximumQuestions);
        notes.push_back(std::to_string(over) + (over == 1 ? " place past the first " : " places past the first ")
                        + std::to_string(maximumQuestions) + (over == 1 ? " was not " : " were not ") + "checked.");
    }
    if (state.failed > 0) {
        notes.push_back("The local model could not answer for " + std::to_string(state.failed) + " "
                        + fixingPlaceWord(state.failed) + ", which stay as written.");
    }
    return notes;
}

}  // namespace

std::string timedOutNote(std::int64_t count) {
    return "The local model did not answer in time for " + std::to_string(count) + " " + fixingPlaceWord(count)
           + ", which stay as written.";
}

// Makes phrases comparable whatever their letter case and spacing: "  New   York " becomes "new
// york".
std::string normalized(std::string_view text) {
    std::string joinedWords;
    for (const auto& token : WordTiming::whitespaceTokens(text)) {
        if (token.text.empty()) continue;
        if (!joinedWords.empty()) joinedWords += ' ';
        joinedWords += token.text;
    }
    return Unicode::lowercased(joinedWords);
}

Computed fix(const Transcript& transcript, const FixSources& sources, const WordFixDependencies& dependencies,
             const std::function<void(double)>& progress, std::stop_token stop) {
    const std::string& title = sources.title;
    const CorrectionList& corrections = sources.corrections;
    const CorrectionList& terms = sources.terms;
    const std::optional<Transcript>& preservingTermsFrom = sources.preservingTermsFrom;
    const std::optional<ScreenContextRecord>& screenContext = sources.screenContext;
    FixingWorking working;
    working.reserve(transcript.segments.size());
    for (const auto& segment : transcript.segments) working.push_back(WordFixes::Working::of(segment, true));
    // Must come before the corrections: the marks keep later replacements away from the spots
    // where the user put the heard words back.
    preserveReviewReverts(preservingTermsFrom, transcript, working);
    for (auto& copy : working) {
        if (copy) copy = WordFixes::applying(WordFixes::corrections(*copy, corrections), *copy);
    }

    FixingReplacements replacements;
    // Looks in the corrected text, so a phrase that a correction has just changed is judged as it
    // now stands. From here until the replacements are applied the copies must keep their text.
    const std::vector<TermPlace> places = fixingCarryTerms(fixingPlaces(working, terms), transcript, working,
                                                           acceptedTerms(preservingTermsFrom), replacements);
    FixingAsking asking;
    if (!places.empty()) {
        FixingQuestionContext context{transcript, title, dependencies, screenContext, working,
                                      fixingTimeOrder(transcript), std::vector<std::size_t>(transcript.segments.size())};
        // Fills the inverse order that fixingNeighbourText relies on; until then all positions are
        // zero.
        for (std::size_t p = 0; p < context.order.size(); ++p) context.positionInOrder[context.order[p]] = p;
        asking = fixingAsk(context, places, progress, replacements, stop);
    }

    for (auto& [segment, list] : replacements) {
        // All ranges in a list were measured on the same text, so they go in together; applied one
        // by one, the first could shift the rest. Carried terms stand before answered ones, so the
        // list need not be in text order.
        if (working[segment]) working[segment] = WordFixes::applying(list, *working[segment]);
    }
    // Also catches a stop when there was no question to ask, before the new revision is built.
    fixingCheck(stop);

    Computed computed;
    // A new revision is made even when nothing was replaced, unlike in preservingPriorFixes.
    computed.transcript = fixedRevision(transcript, working, sources.env);
    // Counted on the finished transcript, not on the list of replacements.
    computed.counts = WordFixes::Counts::of(computed.transcript);
    computed.asked = asking.asked;
    computed.timedOut = asking.timedOut;
    computed.notes = fixingNotes(asking, places.size());
    computed.unavailable = asking.unavailable;
    computed.termChecksComplete = asking.complete;
    return computed;
}

}  // namespace auren::WordFixStage
