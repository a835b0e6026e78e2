/*
 * Prepares the inputs of a projection once and turns a replayed state into what readers are shown.
 * Words are counted before echo is looked for, because spans are clipped to those counts, and
 * people are filtered before recognition matches, which are kept only for the people left. The
 * assembly step sorts journal entries by outcome, has the state project the speakers and turns,
 * and then marks interjections on a copy of the turns. Judging under another mask and switching
 * off same-name joining both start from an existing context, so neither prepares the people and
 * matches again.
 */
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenSpeakers/Interjections/ShortInterjections.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::ProjectionBuilder {

namespace {

const std::string projectionBuilderMicrophoneTrack{"mic"};

// The words of spans that exist in their segments, in span order.
template <class Visit>
void projectionBuilderEachWord(const std::vector<WordSpan>& spans,
                               const std::map<std::string, std::int64_t>& wordCounts, Visit visit) {
    for (const WordSpan& span : spans) {
        const auto count = wordCounts.find(span.segmentID);
        if (count == wordCounts.end()) continue;
        // Clips the span to words that exist: from 2 to 9 in a segment of 5 words visits 2, 3 and
        // 4, and a negative start begins at 0.
        for (std::int64_t k = std::max<std::int64_t>(span.first, 0); k < std::min(span.end, count->second); ++k)
            visit(WordRef{span.segmentID, k});
    }
}

// A segment's effective words are its timed words when it has any, so only
// a segment without them needs its words worked out to be counted.
void projectionBuilderCountWords(ProjectionContext& context) {
    // The first segment of an id sets its count. Counts already present are kept, so calling this
    // again on the same context only adds what is absent.
    for (const TranscriptSegment& segment : context.transcript.segments)
        if (!context.wordCounts.contains(segment.id))
            context.wordCounts[segment.id] = static_cast<std::int64_t>(WordTiming::effectiveWordCount(segment));
}

// The echo words of `echoSpans` and the clusters mostly made of them. A
// turn's echo words are counted span by span from each segment's echo word
// indices, in order, rather than looked up one word at a time.
void projectionBuilderTakeEcho(ProjectionContext& context, const std::vector<WordSpan>& echoSpans) {
    // The keys are views of the id strings held by `wordCounts`, so no entry may be removed from
    // that map while this one is in use.
    std::unordered_map<std::string_view, std::vector<std::int64_t>> echoIndices;
    for (const WordSpan& span : echoSpans) {
        const auto count = context.wordCounts.find(span.segmentID);
        if (count == context.wordCounts.end()) continue;
        const std::int64_t end = std::min(span.end, count->second);
        std::int64_t k = std::max<std::int64_t>(span.first, 0);
        if (k >= end) continue;
        auto& indices = echoIndices[count->first];
        for (; k < end; ++k) {
            context.echoWords.insert(WordRef{span.segmentID, k});
            indices.push_back(k);
        }
    }
    for (auto& [segmentID, indices] : echoIndices) {
        // The binary searches below need sorted indices, and removing repeats makes a word named
        // by two echo spans count once.
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    }
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> counts;  // cluster -> (total, echo)
    for (const SpeakerTurn& turn : context.run.turns) {
        // Both the total and the echo count cover microphone turns only, so words a cluster has on
        // another track do not lower its share.
        if (turn.track != projectionBuilderMicrophoneTrack || !turn.clusterID) continue;
        auto& [total, echo] = counts[*turn.clusterID];
        for (const WordSpan& span : turn.spans) {
            const auto count = context.wordCounts.find(span.segmentID);
            if (count == context.wordCounts.end()) continue;
            const std::int64_t first = std::max<std::int64_t>(span.first, 0);
            const std::int64_t end = std::min(span.end, count->second);
            if (first >= end) continue;
            // Added before the echo lookup, because a segment without echo must still count
            // towards the total; otherwise the cluster's share would come out too high.
            total += end - first;
            const auto found = echoIndices.find(count->first);
            if (found == echoIndices.end()) continue;
            const auto& indices = found->second;
            // The distance between the two positions is the number of echo words from `first` up
            // to but not including `end`. With echo indices 1, 4, 5 and 9, a span from 4 to 8
            // gives positions 1 and 3, so 2 echo words.
            echo += std::lower_bound(indices.begin(), indices.end(), end)
                    - std::lower_bound(indices.begin(), indices.end(), first);
        }
    }
    // The test for a positive echo count keeps out a cluster with no words at all, which would
    // otherwise pass with 0 against 0. The tiny allowance lets a cluster exactly at the share pass
    // even when the product is rounded upwards.
    for (const auto& [cluster, count] : counts)
        if (count.second > 0 && static_cast<double>(count.second) >=
                                    EchoFilter::echoClusterShare * static_cast<double>(count.first) - 1e-9)
            context.echoClusters.insert(cluster);
}

void projectionBuilderFindEcho(ProjectionContext& context, const AcousticEchoMask& mask) {
    // Has to come first: the walk over the dropped words skips segments without a count, so they
    // would not be excluded from the echo search.
    projectionBuilderCountWords(context);
    std::unordered_set<WordRef> excluded = EchoFilter::reviewEditedWords(context.transcript);
    for (const DroppedWords& dropped : context.run.droppedWords)
        projectionBuilderEachWord(dropped.spans, context.wordCounts,
                                  [&](const WordRef& word) { excluded.insert(word); });
    projectionBuilderTakeEcho(context, EchoFilter::acousticEchoSpans(context.transcript, mask, excluded));
}

}  // namespace

ProjectionContext context(const DiarizationRun& run, const Transcript& transcript,
                          const std::optional<RecognitionResult>& recognition,
                          const std::map<std::string, std::string>& profileNames,
                          const std::optional<AcousticEchoMask>& acousticEcho) {
    ProjectionContext result;
    result.run = run;
    result.transcript = transcript;
    result.acousticEcho = acousticEcho;
    result.joinsSameNames = true;
    // Without a mask, the word counts, echo words and echo clusters all stay empty.
    if (acousticEcho) projectionBuilderFindEcho(result, *acousticEcho);
    for (const auto& [profileID, name] : profileNames)
        if (!Unicode::isBlank(name)) result.profileNames.emplace(profileID, name);
    // A result made for another run is ignored as a whole, which leaves both the matches and the
    // merge suggestions empty.
    if (recognition && recognition->runID == run.id) {
        RecognitionResult kept = *recognition;
        kept.removeProfiles([&](const std::string& profileID) { return !result.profileNames.contains(profileID); });
        for (const SpeakerMatch& match : kept.matches) {
            const auto name = result.profileNames.find(match.profileID);
            // The lookup is checked here as well, so reading the name below does not depend on
            // what `removeProfiles` leaves in the matches.
            if (name == result.profileNames.end()) continue;
            SpeakerMatch named = match;
            // The name from `profileNames` replaces the one stored with the match, so a person
            // renamed since the recognition shows under the name passed in now.
            named.profileName = name->second;
            result.matches[match.speakerID].push_back(std::move(named));
        }
        result.mergeSuggestions = kept.mergeSuggestions;
    }
    return result;
}

ProjectionContext judgedUnder(ProjectionContext context, const AcousticEchoMask& mask,
                              const std::vector<WordSpan>& echoSpans) {
    context.acousticEcho = mask;
    // The echo step only inserts, so words and clusters found under the former mask would stay if
    // they were not cleared first.
    context.echoWords.clear();
    context.echoClusters.clear();
    // A context made without a mask has no word counts yet, and the echo step passes over every
    // segment that lacks one.
    projectionBuilderCountWords(context);
    projectionBuilderTakeEcho(context, echoSpans);
    return context;
}

SpeakerProjection make(ProjectionContext context, std::vector<ProjectionJournalEntry> journal,
                       std::vector<ProjectionOutcome> outcomes, ProjectionState state,
                       std::int64_t otherRunEditCount) {
    SpeakerProjection projection;
    projection.runID = context.run.id;
    projection.transcriptID = context.run.transcriptID;
    projection.otherRunEditCount = otherRunEditCount;
    projection.editCount = static_cast<std::int64_t>(journal.size());
    // Collects the turns named by applied reassignments for the interjection step; reverted and
    // stale reassignments add nothing.
    std::unordered_set<std::string> assigned;
    const std::size_t pairs = std::min(journal.size(), outcomes.size());
    for (std::size_t index = 0; index < pairs; ++index) {
        const ProjectionJournalEntry& entry = journal[index];
        const auto& outcome = outcomes[index].value;
        if (std::holds_alternative<ProjectionOutcome::Applied>(outcome)) {
            projection.appliedEditIDs.push_back(entry.id);
            // Each applied entry overwrites this, so the last one in journal order stands. An
            // applied entry e1 without a batch followed by an applied e2 of batch b gives b, and a
            // reverted or stale entry after them leaves it at b.
            projection.lastUndoableBatchID = entry.batchID ? *entry.batchID : entry.id;
            if (const auto* reassign = std::get_if<SpeakerEditAction::ReassignTurns>(&entry.action.value))
                assigned.insert(reassign->turnIDs.begin(), reassign->turnIDs.end());
        } else if (std::holds_alternative<ProjectionOutcome::Reverted>(outcome)) {
            projection.revertedEditIDs.push_back(entry.id);
        } else if (const auto* stale = std::get_if<ProjectionOutcome::Stale>(&outcome)) {
            projection.staleEdits.push_back(StaleEdit{entry.id, stale->reason});
        }
    }
    // Projecting reads both the state and the context, and `classify` reads the transcript, so
    // these are moved into the projection only at the end.
    ProjectionState::Projected projected = state.project(context);
    projection.speakers = std::move(projected.speakers);
    projection.turns = std::move(projected.turns);
    projection.mergeSuggestions = std::move(projected.mergeSuggestions);
    projection.interjections = ShortInterjections::classify(projection.turns, context.transcript, assigned);
    // The marks go on a copy because attaching an interjection rewrites the turn's speaker, while
    // `turns` has to keep the speaker that the state gave it.
    projection.shownTurnsWithHidden = projection.turns;
    if (!projection.interjections.empty()) {
        for (ProjectedTurn& turn : projection.shownTurnsWithHidden) {
            const auto mark = projection.interjections.find(turn.id);
            if (mark == projection.interjections.end()) continue;
            turn.interjection = mark->second;
            if (const std::string* speakerID = mark->second.attachedSpeakerID()) {
                turn.speakerID = *speakerID;
                // Attaching settles who is shown as speaking, so only an overlap still makes the
                // turn uncertain.
                turn.uncertain = turn.overlap;
            }
        }
    }
    // Copied after the marking, since the removal below recognises a hidden turn by its mark; an
    // attached turn stays, with its new speaker.
    projection.shownTurns = projection.shownTurnsWithHidden;
    std::erase_if(projection.shownTurns, [](const ProjectedTurn& turn) {
        return turn.interjection && turn.interjection->isHidden();
    });
    projection.context = std::move(context);
    projection.journal = std::move(journal);
    projection.outcomes = std::move(outcomes);
    projection.state = std::move(state);
    return projection;
}

SpeakerProjection unjoined(const SpeakerProjection& projection) {
    if (!projection.context.joinsSameNames) return projection;
    ProjectionContext context = projection.context;
    context.joinsSameNames = false;
    // The stored state is projected again with joining switched off, and the interjections are
    // classified afresh on the turns that result. The given projection is left unchanged, as
    // `make` receives copies.
    return make(std::move(context), projection.journal, projection.outcomes, projection.state,
                projection.otherRunEditCount);
}

}  // namespace auren::ProjectionBuilder
