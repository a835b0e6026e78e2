#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerTarget.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// What a user types for a speaker edit, turned into the ids the edit needs:
// a speaker, a turn (by id or by time, optionally on one track), the word
// that starts the second part of a split, a new speaker's name. Pure: it
// reads only the projection and the transcript it is given. Every refusal is
// AurenError::invalidInput with a sentence that says what would have been
// accepted.
namespace SpeakerSelector {

// A speaker by, in this order: its exact id; its id ignoring case; the part
// of its id after the first colon, exactly, then ignoring case; its number
// ("2", "speaker 2", "SPEAKER2"); its name, compared by name key; and last
// the word unknown in any case. Several speakers matching at one step end
// the search with a refusal naming them.
SpeakerTarget speaker(std::string_view text, const SpeakerProjection& projection);

// The id of one turn: by its exact id, then its id ignoring case, else by a
// time that lies in exactly one turn (of `track` when given: "mic" or
// "system").
std::string turn(std::string_view text, const std::optional<std::string>& track,
                 const SpeakerProjection& projection);

// The word that starts the second part of the split of turn `turnID` (as
// `turn` returned it): the `atWord`-th word of the turn (2 to its number of
// words), or the first word that begins at or after the time `at`, unless
// that is the turn's first word. Exactly one of the two must be given.
WordRef splitWord(const std::string& turnID, std::optional<std::int64_t> atWord,
                  const std::optional<std::string>& at, const SpeakerProjection& projection,
                  const Transcript& transcript);

// A new-speaker argument: "new" (a new speaker without a name) or "new:"
// and a name, in any case; the name cleaned as every speaker name is.
struct NewSpeaker {
    std::optional<std::string> name;  // absent: without a name
    bool operator==(const NewSpeaker&) const = default;
};
// Nothing when the text is no new-speaker argument. Never refuses.
std::optional<NewSpeaker> newSpeakerName(std::string_view text);

// Seconds from "723.5", "12:03.5" or "0:12:03.5": one to three parts split at
// colons, read in base 60, every part after the first below 60, a fraction
// in the last part only.
double time(std::string_view text);

// The steps the operations above are made of.

// The one id among the speakers that matched `query` at one step; nothing
// for none; a refusal naming them all for several.
std::optional<std::string> unique(const std::vector<const ProjectedSpeaker*>& matches, const std::string& query);
// N of "N" or "speaker" (any case), spaces and N, N made of ASCII digits
// only and within 64 bits.
std::optional<std::int64_t> ordinal(std::string_view text);
// The sentence listing the speakers, as refusals end.
std::string candidates(const std::vector<ProjectedSpeaker>& speakers);
// The first turn with the smallest distance to `t` (0 inside a turn,
// both ends included); nothing for no turns.
const ProjectedTurn* nearest(double t, const std::vector<const ProjectedTurn*>& turns);
// At least two characters, a T in either case, then an ASCII digit.
bool looksLikeTurnID(std::string_view text);
// One part of a time: ASCII digits with at most one period, and only when
// `allowFraction`; nothing for anything else.
std::optional<double> number(std::string_view part, bool allowFraction);

}  // namespace SpeakerSelector

}  // namespace auren
