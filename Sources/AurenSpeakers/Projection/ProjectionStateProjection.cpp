// The shown speakers and turns of a replayed state (ProjectionState::project
// and its steps).
#include <algorithm>
#include <cmath>
#include <numeric>

#include "AurenSpeakers/Projection/ProjectionState.hpp"
#include "AurenSpeakers/Projection/SameNameSpeakers.hpp"
#include "AurenSpeakers/Projection/SpanWords.hpp"

namespace auren {

namespace {

// The comparison is strict, so a score of exactly 0.6 does not by itself make a turn uncertain.
constexpr double projectionUncertainScore = 0.6;
const std::string projectionMicrophoneTrack{"mic"};

bool projectionIsDigit(char c) { return c >= '0' && c <= '9'; }

// Compares two ids with runs of ASCII digits taken by their value (leading
// zeros ignored, so no run is too long); everything else byte by byte.
int projectionCompareNumericAware(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (projectionIsDigit(a[i]) && projectionIsDigit(b[j])) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && projectionIsDigit(a[endA])) ++endA;
            while (endB < b.size() && projectionIsDigit(b[endB])) ++endB;
            while (i + 1 < endA && a[i] == '0') ++i;
            while (j + 1 < endB && b[j] == '0') ++j;
            // One digit is left even in a run of zeros, so neither view is empty. Without leading
            // zeros the longer run is the larger number, so length decides before the digits do:
            // "t9" comes before "t12" because 1 digit is fewer than 2. "t007" and "t7" tie here
            // and the comparison goes on after both runs.
            const std::string_view digitsA(a.data() + i, endA - i);
            const std::string_view digitsB(b.data() + j, endB - j);
            if (digitsA.size() != digitsB.size()) return digitsA.size() < digitsB.size() ? -1 : 1;
            if (digitsA != digitsB) return digitsA < digitsB ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        // Compared as unsigned so that bytes from 0x80 up sort after ASCII whether or not plain
        // char is signed.
        const auto byteA = static_cast<unsigned char>(a[i]);
        const auto byteB = static_cast<unsigned char>(b[j]);
        if (byteA != byteB) return byteA < byteB ? -1 : 1;
        ++i;
        ++j;
    }
    // One id ran out with everything equal so far; the one with text left comes later, so "t1"
    // precedes "t1/a".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// NaN compares false with everything, which would break the strict ordering that std::sort
// requires; as infinity it goes last and ties with other such starts.
double projectionOrderStart(double start) { return std::isnan(start) ? std::numeric_limits<double>::infinity() : start; }

// Gives 0 for a reversed range and for one whose length is not a number, so one bad turn cannot
// lower a speaker's total or turn it into NaN.
double projectionClampedSeconds(double start, double end) {
    const double seconds = end - start;
    return std::isnan(seconds) || seconds < 0 ? 0 : seconds;
}

// A different speaker than the run's is not enough to count as reassigned: the turn's cluster must
// also be missing from the current speaker's clusters. With machine speaker S2, cluster c2 and
// current speaker S1, the result is false when S1 holds {c1, c2} and true when it holds only {c1}.
// A turn that lost its speaker counts as reassigned, one that never had any does not.
bool projectionIsReassigned(const ProjectionTurnState& turn,
                            const std::map<std::string, ProjectionSpeakerState>& speakers) {
    if (!turn.speakerID) return turn.machineSpeakerID.has_value();
    if (turn.speakerID == turn.machineSpeakerID) return false;
    const auto speaker = speakers.find(*turn.speakerID);
    if (!turn.clusterID || speaker == speakers.end()) return true;
    const auto& clusters = speaker->second.clusterIDs;
    return std::find(clusters.begin(), clusters.end(), *turn.clusterID) == clusters.end();
}

bool projectionContains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

bool ProjectionState::turnPrecedes(std::size_t a, std::size_t b) const {
    const ProjectionTurnState& left = turns[a];
    const ProjectionTurnState& right = turns[b];
    const double startA = projectionOrderStart(left.start);
    const double startB = projectionOrderStart(right.start);
    if (startA != startB) return startA < startB;
    if (left.track != right.track) return left.track < right.track;
    if (left.id != right.id) {
        // Ids that differ only in leading zeros, such as "t07" and "t7", give 0 here and are told
        // apart byte by byte below, so distinct ids never tie.
        const int order = projectionCompareNumericAware(left.id, right.id);
        if (order != 0) return order < 0;
        return left.id < right.id;
    }
    // Reached only for equal ids; the position makes the order total, so an unstable sort still
    // gives one fixed result.
    return a < b;
}

std::optional<ProjectionTurnState> ProjectionState::shown(const ProjectionTurnState& turn,
                                                          const ProjectionContext& context,
                                                          const std::set<std::string>& hidden) {
    if (turn.spans.empty()) return std::nullopt;
    // All changes go into this copy; the stored turn stays whole, and the caller compares the two
    // to see what was cut.
    ProjectionTurnState result = turn;
    if (!hidden.empty()) {
        if (turn.clusterID && hidden.contains(*turn.clusterID)) {
            // A speaker counts as the user's when it differs from the run's or when the run had
            // none. A turn left with, or given back to, its machine speaker loses it when the
            // cluster is hidden.
            const bool userGave = turn.speakerID && (!turn.machineSpeakerID || turn.speakerID != turn.machineSpeakerID);
            if (!userGave) result.speakerID.reset();
        }
        std::vector<std::string> reduced;
        for (const std::string& cluster : turn.otherClusters)
            if (!hidden.contains(cluster)) reduced.push_back(cluster);
        if (reduced.size() != turn.otherClusters.size()) {
            // Overlap needs a visible other cluster once hidden ones are removed: {c3, c4} with c3
            // hidden stays an overlap with c4, while {c3} alone ends it. If nothing was removed,
            // the flag stays as it was, even with an empty list.
            result.overlap = turn.overlap && !reduced.empty();
            result.otherClusters = std::move(reduced);
        }
    }
    if (context.echoWords.empty() || turn.track != projectionMicrophoneTrack) return result;
    std::vector<WordSpan> kept;
    bool cut = false;
    for (const WordSpan& span : turn.spans) {
        const auto count = context.wordCounts.find(span.segmentID);
        if (count == context.wordCounts.end()) continue;
        // Clamped to the words the segment has, so a span of 3 to 9 in a segment of 6 words visits
        // only 3, 4 and 5.
        for (std::int64_t k = std::max<std::int64_t>(span.first, 0); k < std::min(span.end, count->second); ++k) {
            if (context.echoWords.contains(WordRef{span.segmentID, k})) {
                cut = true;
                continue;
            }
            // Kept words grow the last span while they follow on from it, so a cut splits a span.
            // Words 0 to 5 (end exclusive) with word 2 as echo give 0 to 2 and 3 to 5. Touching
            // spans of one segment are merged in the same way.
            if (!kept.empty() && kept.back().segmentID == span.segmentID && kept.back().end == k)
                ++kept.back().end;
            else
                kept.push_back(WordSpan{span.segmentID, k, k + 1});
        }
    }
    // The rebuilt spans may be merged or clamped without any echo, so they are dropped here.
    // Returning the original spans keeps the caller's comparison from reporting a cut that did not
    // happen.
    if (!cut) return result;
    if (kept.empty()) return std::nullopt;
    // When the remaining words cannot be measured, the turn keeps its old start, end and timing
    // along with the reduced spans.
    if (const auto measure = SpanWords::make(kept, context.transcript)) {
        result.start = measure->start;
        result.end = measure->end;
        result.timing = measure->timing;
    }
    // Moved only now, since the measurement above still reads the list.
    result.spans = std::move(kept);
    return result;
}

std::optional<double> ProjectionState::shownSeconds(const std::vector<WordSpan>& spans, const Transcript& transcript) {
    // Measuring span by span leaves out the gaps between them: spans at 0 to 2 s and 5 to 6 s add
    // up to 3 s, where the range from first start to last end would give 6 s.
    double total = 0;
    for (const WordSpan& span : spans) {
        const auto measure = SpanWords::make({span}, transcript);
        if (!measure) return std::nullopt;
        total += std::max(measure->end - measure->start, 0.0);
    }
    return total;
}

std::string ProjectionState::fallbackName(const ProjectionSpeakerState& speaker) {
    if (speaker.isChannel) return speaker.channelName ? *speaker.channelName : std::string("Me");
    return "Speaker " + std::to_string(speaker.ordinal);
}

ProjectedSpeaker ProjectionState::describe(const ProjectionSpeakerState& speaker, double talk, std::int64_t turns,
                                           const std::optional<std::vector<std::string>>& memberIDs,
                                           const ProjectionContext& context) {
    // Rejected profiles are removed before any tier is looked at, so a rejected person can become
    // neither the name nor the suggestion, and the next match of that tier moves up.
    std::vector<SpeakerMatch> candidates;
    if (const auto found = context.matches.find(speaker.id); found != context.matches.end())
        for (const SpeakerMatch& match : found->second)
            if (!projectionContains(speaker.rejectedProfileIDs, match.profileID)) candidates.push_back(match);
    std::optional<SpeakerMatch> likely;
    std::optional<SpeakerMatch> suggestion;
    // Recognition has a say only while the user has neither named nor linked the speaker. A likely
    // match wins over a possible one wherever they stand in the list; within a tier the first in
    // list order is taken. At most one of the two values is set.
    if (!speaker.explicitName && !speaker.profileID) {
        const auto isTier = [](RecognitionTier tier) {
            return [tier](const SpeakerMatch& match) { return match.tier == tier; };
        };
        if (auto it = std::find_if(candidates.begin(), candidates.end(), isTier(RecognitionTier::likely));
            it != candidates.end())
            likely = *it;
        else if (auto next = std::find_if(candidates.begin(), candidates.end(), isTier(RecognitionTier::possible));
                 next != candidates.end())
            suggestion = *next;
    }
    std::string name;
    LabelProvenance provenance;
    // Order of precedence: the user's name, the linked person, a likely match, the fallback. A
    // speaker with both a name and a link shows the name, yet still carries the link in its
    // profile id.
    if (speaker.explicitName) {
        name = *speaker.explicitName;
        provenance = LabelProvenance::userRenamed();
    } else if (speaker.profileID) {
        const auto person = context.profileNames.find(*speaker.profileID);
        // A linked person without an entry in the profile names shows the fallback name, but the
        // provenance remains that of a confirmed link.
        name = person != context.profileNames.end() ? person->second : fallbackName(speaker);
        provenance = LabelProvenance::userConfirmed();
    } else if (likely) {
        name = likely->profileName;
        provenance = LabelProvenance::recognized(likely->distance, RecognitionTier::likely);
    } else {
        name = fallbackName(speaker);
        provenance = speaker.isChannel ? LabelProvenance::channelAssumption() : LabelProvenance::diarizer();
    }
    // The marker goes into the label only; the name stays bare. A likely match named "Ann" gives
    // the name "Ann" and the label "Ann (auto)".
    std::string label = likely ? name + " (auto)" : name;
    std::optional<std::string> effective = speaker.profileID;
    // A likely match stands in for a missing link, so it also groups speakers in the merge
    // suggestions. A possible match is not used here.
    if (!effective && likely) effective = likely->profileID;
    return ProjectedSpeaker({.id = speaker.id,
                             .ordinal = speaker.ordinal,
                             .name = std::move(name),
                             .label = std::move(label),
                             .explicitName = speaker.explicitName,
                             .profileID = speaker.profileID,
                             .provenance = provenance,
                             .isAutomatic = likely.has_value(),
                             .suggestion = suggestion,
                             .rejectedProfileIDs = speaker.rejectedProfileIDs,
                             .clusterIDs = speaker.clusterIDs,
                             .talkSeconds = talk,
                             .turnCount = turns,
                             .effectiveProfileID = effective,
                             .memberIDs = memberIDs});
}

std::vector<MergeSuggestion> ProjectionState::mergeSuggestions(const std::vector<ProjectedSpeaker>& listed,
                                                               const ProjectionContext& context) {
    // Holds the effective person, so an automatic likely match counts as a link in the checks
    // below.
    std::map<std::string, std::string> linked;
    std::map<std::string, std::size_t> positions;
    for (std::size_t index = 0; index < listed.size(); ++index) {
        if (listed[index].effectiveProfileID) linked[listed[index].id] = *listed[index].effectiveProfileID;
        positions[listed[index].id] = index;
    }
    std::map<std::string, std::vector<std::string>> groups;
    const auto add = [&groups](const std::string& profile, const std::string& id) {
        auto& group = groups[profile];
        if (!projectionContains(group, id)) group.push_back(id);
    };
    for (const ProjectedSpeaker& speaker : listed)
        if (const auto link = linked.find(speaker.id); link != linked.end()) add(link->second, speaker.id);
    for (const MergeSuggestion& suggestion : context.mergeSuggestions)
        for (const std::string& id : suggestion.speakerIDs) {
            // Recognition may name speakers that are not listed; these are skipped, which also
            // keeps every grouped id present in the position map used for sorting.
            const auto position = positions.find(id);
            if (position == positions.end()) continue;
            if (projectionContains(listed[position->second].rejectedProfileIDs, suggestion.profileID)) continue;
            const auto link = linked.find(id);
            // A speaker tied to another person stays out of this group; one tied to the same
            // person is already in it, and the add step ignores the repeat.
            if (link != linked.end() && link->second != suggestion.profileID) continue;
            add(suggestion.profileID, id);
        }
    std::vector<MergeSuggestion> result;
    for (auto& [profile, ids] : groups) {
        // A person with a single shown speaker leaves nothing to merge.
        if (ids.size() < 2) continue;
        std::stable_sort(ids.begin(), ids.end(),
                         [&](const std::string& a, const std::string& b) { return positions[a] < positions[b]; });
        result.push_back(MergeSuggestion{ids, profile});
    }
    // Sorted by first member, which is the topmost one because each group was sorted before. An
    // unlinked speaker can lead the groups of two persons, so the profile id settles that tie.
    std::stable_sort(result.begin(), result.end(), [&](const MergeSuggestion& a, const MergeSuggestion& b) {
        const std::size_t first = positions[a.speakerIDs.front()];
        const std::size_t second = positions[b.speakerIDs.front()];
        if (first != second) return first < second;
        return a.profileID < b.profileID;
    });
    return result;
}

namespace {

// Turn counts and speech times of the shown turns, by speaker.
struct ProjectionTalkTally {
    // Keyed by the speaker ids of the turns before any same-name join, so a joined entry has to
    // add up the figures of its members.
    std::map<std::string, std::int64_t> turnCounts;
    std::map<std::string, double> talk;
};

std::vector<ProjectedTurn> projectionShownTurns(const ProjectionState& state, const ProjectionContext& context,
                                                ProjectionTalkTally& tally) {
    std::set<std::string> hidden;
    for (const std::string& cluster : context.echoClusters) {
        // An echo cluster is hidden only while no speaker holding it has a user's name or a linked
        // person; either one keeps its turns with their speaker.
        const bool kept = std::any_of(state.speakers.begin(), state.speakers.end(), [&](const auto& entry) {
            const ProjectionSpeakerState& speaker = entry.second;
            return (speaker.explicitName || speaker.profileID) && projectionContains(speaker.clusterIDs, cluster);
        });
        if (!kept) hidden.insert(cluster);
    }
    // Positions are sorted instead of the turns, which leaves the constant state and its turn
    // index untouched.
    std::vector<std::size_t> order(state.turns.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return state.turnPrecedes(a, b); });
    std::vector<ProjectedTurn> projected;
    bool startMoved = false;
    for (const std::size_t position : order) {
        const ProjectionTurnState& turn = state.turns[position];
        // Judged on the stored turn, because the shown copy may have lost its speaker to a hidden
        // cluster and would then look reassigned without any edit.
        const bool reassigned = projectionIsReassigned(turn, state.speakers);
        const auto shown = ProjectionState::shown(turn, context, hidden);
        if (!shown) continue;
        if (shown->speakerID) {
            tally.turnCounts[*shown->speakerID] += 1;
            const double clamped = projectionClampedSeconds(shown->start, shown->end);
            // An uncut turn counts its whole length, pauses included. A turn with words cut counts
            // its remaining spans one by one, and falls back to its length when one of them cannot
            // be measured.
            tally.talk[*shown->speakerID] +=
                shown->spans == turn.spans
                    ? clamped
                    : ProjectionState::shownSeconds(shown->spans, context.transcript).value_or(clamped);
        }
        const bool uncertain =
            shown->assignmentScore < projectionUncertainScore || !shown->speakerID || shown->overlap;
        projected.push_back({.id = shown->id,
                             .track = shown->track,
                             .start = shown->start,
                             .end = shown->end,
                             .speakerID = shown->speakerID,
                             .clusterID = shown->clusterID,
                             .spans = shown->spans,
                             .overlap = shown->overlap,
                             .otherClusters = shown->otherClusters,
                             .assignmentScore = shown->assignmentScore,
                             .timing = shown->timing,
                             .reassigned = reassigned,
                             .modified = shown->modified,
                             .excludedFromEnrollment = shown->excluded,
                             .uncertain = uncertain,
                             .cutByEcho = shown->spans != turn.spans});
        if (!(shown->start == turn.start)) startMoved = true;
    }
    // Cutting leading words can move a start past that of a later turn, so the earlier order may
    // no longer hold. The sort is stable and compares only start and track, which leaves the id
    // order from the first sort in place for ties.
    if (startMoved)
        std::stable_sort(projected.begin(), projected.end(), [](const ProjectedTurn& a, const ProjectedTurn& b) {
            const double startA = projectionOrderStart(a.start);
            const double startB = projectionOrderStart(b.start);
            if (startA != startB) return startA < startB;
            return a.track < b.track;
        });
    return projected;
}

// The entries of a joined view: a representative stands for its group when
// any member is listed; absorbed members give no entry of their own.
std::vector<ProjectedSpeaker> projectionJoinedSpeakers(const ProjectionState& state, const ProjectionContext& context,
                                                       const SameNameSpeakers::Joins& plan,
                                                       const std::map<std::string, ProjectedSpeaker>& listed,
                                                       const ProjectionTalkTally& tally) {
    // Goes through every speaker, not just the listed ones, since a representative may have no
    // shown turn itself while another member of its group has.
    std::vector<const ProjectionSpeakerState*> all;
    for (const auto& entry : state.speakers) all.push_back(&entry.second);
    std::stable_sort(all.begin(), all.end(), [](const ProjectionSpeakerState* a, const ProjectionSpeakerState* b) {
        return SameNameSpeakers::precedes(*a, *b);
    });
    std::vector<ProjectedSpeaker> result;
    for (const ProjectionSpeakerState* speaker : all) {
        if (plan.representativeOf.contains(speaker->id)) continue;
        const auto group = plan.memberIDs.find(speaker->id);
        if (group == plan.memberIDs.end()) {
            if (const auto entry = listed.find(speaker->id); entry != listed.end()) result.push_back(entry->second);
            continue;
        }
        const std::vector<std::string>& members = group->second;
        if (std::none_of(members.begin(), members.end(), [&](const std::string& id) { return listed.contains(id); }))
            continue;
        // A copy, so gathering the group's clusters and person does not alter the state. Ordinal
        // and names remain those of the representative.
        ProjectionSpeakerState joined = *speaker;
        double talk = 0;
        std::int64_t turns = 0;
        for (std::size_t index = 0; index < members.size(); ++index) {
            if (const auto t = tally.talk.find(members[index]); t != tally.talk.end()) talk += t->second;
            if (const auto c = tally.turnCounts.find(members[index]); c != tally.turnCounts.end()) turns += c->second;
            const auto member = state.speakers.find(members[index]);
            // Index 0 is the representative, whose clusters the copy already has; its speech time
            // and turns were still added above.
            if (index == 0 || member == state.speakers.end()) continue;
            for (const std::string& cluster : member->second.clusterIDs)
                if (!projectionContains(joined.clusterIDs, cluster)) joined.clusterIDs.push_back(cluster);
        }
        const auto person = plan.profileIDs.find(speaker->id);
        // The plan's person replaces the representative's own link, so a link held only by an
        // absorbed member reaches the joined entry.
        joined.profileID = person != plan.profileIDs.end() ? std::optional<std::string>(person->second) : std::nullopt;
        result.push_back(ProjectionState::describe(joined, talk, turns, members, context));
    }
    return result;
}

}  // namespace

ProjectionState::Projected ProjectionState::project(const ProjectionContext& context) const {
    ProjectionTalkTally tally;
    std::vector<ProjectedTurn> projected = projectionShownTurns(*this, context, tally);
    std::set<std::string> spoken;
    // In the view without joins, a speaker whose turns are all hidden as echo stays listed with 0
    // turns and 0 seconds, provided a stored turn of it has spans. In the joined view it needs a
    // shown turn or to be made by the user.
    if (!context.joinsSameNames)
        for (const ProjectionTurnState& turn : turns)
            if (turn.speakerID && !turn.spans.empty()) spoken.insert(*turn.speakerID);
    std::vector<const ProjectionSpeakerState*> listed;
    for (const auto& [id, speaker] : speakers)
        if (tally.turnCounts.contains(id) || speaker.isUserCreated || spoken.contains(id)) listed.push_back(&speaker);
    std::stable_sort(listed.begin(), listed.end(), [](const ProjectionSpeakerState* a, const ProjectionSpeakerState* b) {
        return SameNameSpeakers::precedes(*a, *b);
    });
    std::vector<ProjectedSpeaker> described;
    std::map<std::string, ProjectedSpeaker> describedByID;
    for (const ProjectionSpeakerState* speaker : listed) {
        const auto talk = tally.talk.find(speaker->id);
        const auto count = tally.turnCounts.find(speaker->id);
        described.push_back(describe(*speaker, talk == tally.talk.end() ? 0 : talk->second,
                                     count == tally.turnCounts.end() ? 0 : count->second, std::nullopt, context));
        describedByID.emplace(speaker->id, described.back());
    }
    const SameNameSpeakers::Joins plan =
        context.joinsSameNames ? SameNameSpeakers::joins(speakers, turns) : SameNameSpeakers::Joins{};
    if (plan.representativeOf.empty()) {
        // Computed before the return statement, which moves the speaker list away.
        auto suggestions = mergeSuggestions(described, context);
        return {std::move(described), std::move(projected), std::move(suggestions)};
    }
    // Absorbed members have no entry in the joined list, so their turns are pointed at the
    // representative. The tally was filled earlier and keeps the member ids that the joined
    // entries look up.
    for (ProjectedTurn& turn : projected)
        if (turn.speakerID)
            if (const auto representative = plan.representativeOf.find(*turn.speakerID);
                representative != plan.representativeOf.end())
                turn.speakerID = representative->second;
    std::vector<ProjectedSpeaker> joined = projectionJoinedSpeakers(*this, context, plan, describedByID, tally);
    auto suggestions = mergeSuggestions(joined, context);
    return {std::move(joined), std::move(projected), std::move(suggestions)};
}

}  // namespace auren
