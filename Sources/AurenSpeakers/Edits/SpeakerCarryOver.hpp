#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

// Carrying the user's identity work (names, person links, rejected people,
// turns kept out of voice learning) from a session's previous projection to
// a new run: each old speaker with an identity is matched to at most one new
// speaker by the speech they share on the same track. Turn-level edits are
// not carried, only counted. Pure; nothing fails.
namespace auren::SpeakerCarryOver {

struct Result {
    // rename, linkProfile and rejectProfile per carried speaker in old
    // speaker order, then at most one excludeFromEnrollment; every id is
    // one of the new run's.
    std::vector<SpeakerEditAction> actions;
    std::vector<std::string> unmatchedSpeakers;  // old speakers with an identity and no new speaker
    std::int64_t droppedTurnEdits = 0;           // applied turn-level edits of the old projection
    bool operator==(const Result&) const = default;
};

struct Identity {
    std::optional<std::string> name;
    std::optional<std::string> profileID;
    std::vector<std::string> rejected;
    std::vector<std::string> members;  // the speaker alone, or its whole same-name group
    bool operator==(const Identity&) const = default;
};

// Who shares at least half of the shorter talk time with whom: the
// strongest pairings first, an old speaker settled by its first pairing
// that is not taken.
Result carry(const SpeakerProjection& from, const DiarizationRun& to);

// The identity of every speaker of `old`, the same-name groups of `shown`
// spread over their members (the first name and person of the group, the
// rejected people of all without the linked one).
std::map<std::string, Identity> identities(const SpeakerProjection& old, const SpeakerProjection& shown);

// The run's turns, in run order, that overlap a turn the user kept out of
// voice learning on the same track by more than a nanosecond.
std::vector<std::string> excludedTurnIDs(const SpeakerProjection& from, const DiarizationRun& to);

}  // namespace auren::SpeakerCarryOver
