/*
 * Turns the identity work on an old projection into edit actions for a new diarization run. The
 * old speakers are taken singly, each gets its own identity or that of its same-name group, and
 * those with something to carry are paired with new speakers by shared speech. The pairs then
 * become rename, link and reject actions on the new ids. Ranges are united per track before they
 * are compared, because the measuring of shared seconds needs sorted, disjoint ranges.
 */
#include "AurenSpeakers/Edits/SpeakerCarryOver.hpp"

#include <algorithm>
#include <set>

#include "AurenSpeakers/Diarization/Intervals.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"

namespace auren::SpeakerCarryOver {

namespace {

// In seconds. Keeps rounding noise between touching turns from counting as shared speech, and lets
// a pairing at exactly half pass.
constexpr double carryTolerance = 1e-9;

// Speech per track: track -> sorted, disjoint ranges.
using CarryTrackSpeech = std::map<std::string, std::vector<SecondsRange>>;

// Uniting keeps overlapping turns of one speaker from counting the same second twice.
void carryUnite(CarryTrackSpeech& speech) {
    for (auto& [track, ranges] : speech) ranges = Intervals::unionOf(std::move(ranges));
}

// Seconds of `ranges` that lie inside the sorted, disjoint `union_`.
double carrySharedSeconds(const std::vector<SecondsRange>& ranges, const std::vector<SecondsRange>& union_) {
    double shared = 0;
    for (const SecondsRange& range : ranges) {
        // Also drops ranges with a NaN bound, for which the comparison is false.
        if (!(range.start < range.end)) continue;
        // Finds the first range that ends after this one starts. Searching by end works because
        // the ends of sorted, disjoint ranges ascend too. For 1 to 6 against 0 to 2 and 5 to 8, it
        // starts at the first and adds 1 + 1 = 2 seconds.
        auto it = std::upper_bound(union_.begin(), union_.end(), range.start,
                                   [](double start, const SecondsRange& other) { return start < other.end; });
        for (; it != union_.end() && it->start < range.end; ++it)
            shared += std::max(0.0, std::min(range.end, it->end) - std::max(range.start, it->start));
    }
    return shared;
}

// Speech counts only on the same track. A track that one side lacks adds nothing.
double carrySharedSeconds(const CarryTrackSpeech& a, const CarryTrackSpeech& b) {
    double shared = 0;
    for (const auto& [track, ranges] : a)
        if (const auto other = b.find(track); other != b.end()) shared += carrySharedSeconds(ranges, other->second);
    return shared;
}

// A pairing that fails the half rule is still listed, because it can settle its old speaker as
// unmatched.
struct CarryCandidate {
    std::string oldID;
    std::string newID;
    double shared = 0;
    bool passes = false;
};

bool carryHasIdentity(const Identity& identity) {
    return identity.name || identity.profileID || !identity.rejected.empty();
}

// Old speaker id -> new speaker id.
std::map<std::string, std::string> carryMatches(const SpeakerProjection& old, const DiarizationRun& run,
                                                const std::vector<std::string>& carried) {
    std::map<std::string, CarryTrackSpeech> oldSpeech;
    const std::set<std::string> carriedSet(carried.begin(), carried.end());
    for (const ProjectedTurn& turn : old.turns)
        if (turn.speakerID && carriedSet.contains(*turn.speakerID))
            oldSpeech[*turn.speakerID][turn.track].push_back(SecondsRange{turn.start, turn.end});
    for (auto& [id, speech] : oldSpeech) carryUnite(speech);
    std::map<std::string, CarryTrackSpeech> newSpeech;
    std::map<std::string, double> newTalk;
    for (const SpeakerTurn& turn : run.turns) {
        if (!turn.speakerID) continue;
        newSpeech[*turn.speakerID][turn.track].push_back(SecondsRange{turn.start, turn.end});
        // A turn that ends before it starts adds nothing, rather than taking seconds away.
        newTalk[*turn.speakerID] += std::max(turn.end - turn.start, 0.0);
    }
    for (auto& [id, speech] : newSpeech) carryUnite(speech);
    std::map<std::string, double> oldTalk;
    for (const ProjectedSpeaker& speaker : old.speakers) oldTalk.try_emplace(speaker.id, speaker.talkSeconds);

    std::vector<CarryCandidate> candidates;
    for (const std::string& oldID : carried) {
        const auto speech = oldSpeech.find(oldID);
        if (speech == oldSpeech.end()) continue;
        for (const auto& [newID, theirs] : newSpeech) {
            const double shared = carrySharedSeconds(speech->second, theirs);
            if (!(shared > carryTolerance)) continue;
            // With 40 seconds of old talk and 10 of new, the shorter is 10 and at least 5 must be
            // shared: 6 passes and 4 fails.
            const bool passes = 0.5 * std::min(oldTalk[oldID], newTalk[newID]) <= shared + carryTolerance;
            candidates.push_back(CarryCandidate{oldID, newID, shared, passes});
        }
    }
    // Ties fall back to the ids, so equal input gives equal matches.
    std::stable_sort(candidates.begin(), candidates.end(), [](const CarryCandidate& a, const CarryCandidate& b) {
        if (a.shared != b.shared) return a.shared > b.shared;
        if (a.oldID != b.oldID) return a.oldID < b.oldID;
        return a.newID < b.newID;
    });
    std::set<std::string> decided, taken;
    std::map<std::string, std::string> matches;
    for (const CarryCandidate& candidate : candidates) {
        if (decided.contains(candidate.oldID) || taken.contains(candidate.newID)) continue;
        // Settled even if the pairing fails, so no weaker pairing is tried. If A talks 40 seconds
        // and shares 4 with X, who talks 10, it fails and stays unmatched, though 3 shared with Y,
        // who talks 5, would pass. X stays free for others.
        decided.insert(candidate.oldID);
        if (!candidate.passes) continue;
        matches[candidate.oldID] = candidate.newID;
        taken.insert(candidate.newID);
    }
    return matches;
}

}  // namespace

// Every old speaker first gets its own identity, then groups of two or more overwrite those of
// their members with one shared identity. Name and profile are each taken from the first member
// that has one, so they may come from different members.
std::map<std::string, Identity> identities(const SpeakerProjection& old, const SpeakerProjection& shown) {
    std::map<std::string, const ProjectedSpeaker*> byID;
    for (const ProjectedSpeaker& speaker : old.speakers) byID.try_emplace(speaker.id, &speaker);
    std::map<std::string, Identity> result;
    for (const ProjectedSpeaker& speaker : old.speakers)
        result[speaker.id] = Identity{speaker.explicitName, speaker.profileID, speaker.rejectedProfileIDs, {speaker.id}};
    for (const ProjectedSpeaker& group : shown.speakers) {
        if (group.memberIDs.size() < 2) continue;
        Identity identity;
        identity.members = group.memberIDs;
        std::vector<std::string> rejected;
        for (const std::string& memberID : group.memberIDs) {
            const auto found = byID.find(memberID);
            if (found == byID.end()) continue;
            const ProjectedSpeaker& member = *found->second;
            if (!identity.name) identity.name = member.explicitName;
            if (!identity.profileID) identity.profileID = member.profileID;
            rejected.insert(rejected.end(), member.rejectedProfileIDs.begin(), member.rejectedProfileIDs.end());
        }
        // Runs after all members are read, when the linked profile is settled. Without a linked
        // profile nobody is left out here but duplicates.
        for (const std::string& person : rejected)
            if (person != identity.profileID &&
                std::find(identity.rejected.begin(), identity.rejected.end(), person) == identity.rejected.end())
                identity.rejected.push_back(person);
        for (const std::string& memberID : group.memberIDs) result[memberID] = identity;
    }
    return result;
}

// Ranges of excluded turns are pooled by track whoever spoke, as the new run's speaker ids have no
// tie to the old ones.
std::vector<std::string> excludedTurnIDs(const SpeakerProjection& from, const DiarizationRun& to) {
    CarryTrackSpeech excluded;
    for (const ProjectedTurn& turn : from.turns)
        if (turn.excludedFromEnrollment) excluded[turn.track].push_back(SecondsRange{turn.start, turn.end});
    carryUnite(excluded);
    std::vector<std::string> ids;
    for (const SpeakerTurn& turn : to.turns) {
        const auto ranges = excluded.find(turn.track);
        if (ranges == excluded.end() || !(turn.start < turn.end)) continue;
        if (carrySharedSeconds({SecondsRange{turn.start, turn.end}}, ranges->second) > carryTolerance)
            ids.push_back(turn.id);
    }
    return ids;
}

// The unjoined projection supplies the single speakers, while `from` still shows the groups they
// were joined in.
Result carry(const SpeakerProjection& from, const DiarizationRun& to) {
    const SpeakerProjection old = ProjectionBuilder::unjoined(from);
    const std::map<std::string, Identity> identityOf = identities(old, from);
    std::vector<std::string> carried;
    for (const ProjectedSpeaker& speaker : old.speakers)
        if (const auto found = identityOf.find(speaker.id); found != identityOf.end() && carryHasIdentity(found->second))
            carried.push_back(speaker.id);
    const std::map<std::string, std::string> matches = carryMatches(old, to, carried);

    Result result;
    for (const std::string& oldID : carried) {
        const Identity& identity = identityOf.at(oldID);
        const auto match = matches.find(oldID);
        if (match == matches.end()) {
            // An unmatched speaker isn't reported when another member of its group found a match,
            // since their shared identity was carried there.
            const bool groupMatched = std::any_of(identity.members.begin(), identity.members.end(),
                                                  [&](const std::string& member) { return matches.contains(member); });
            if (!groupMatched) result.unmatchedSpeakers.push_back(oldID);
            continue;
        }
        const std::string& newID = match->second;
        // The link goes ahead of the rejections. These can't undo it, as the linked profile was
        // kept out of them for groups.
        if (identity.name) result.actions.push_back(SpeakerEditAction{SpeakerEditAction::Rename{newID, identity.name}});
        if (identity.profileID)
            result.actions.push_back(SpeakerEditAction{SpeakerEditAction::LinkProfile{newID, *identity.profileID}});
        for (const std::string& person : identity.rejected)
            result.actions.push_back(SpeakerEditAction{SpeakerEditAction::RejectProfile{newID, person}});
    }
    if (auto excluded = excludedTurnIDs(old, to); !excluded.empty())
        result.actions.push_back(SpeakerEditAction{SpeakerEditAction::ExcludeFromEnrollment{std::move(excluded)}});
    result.droppedTurnEdits = old.appliedTurnEditCount();
    return result;
}

}  // namespace auren::SpeakerCarryOver
