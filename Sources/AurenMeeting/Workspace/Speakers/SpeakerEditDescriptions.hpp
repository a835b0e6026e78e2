#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// The one English sentence with which the speaker edit command reports a
// change it saved or undid, and the two ways it names speakers and people.
// Speakers are named as they stood before the change; what the change made
// (a new speaker, the second part of a split turn) is found after it. Pure.
namespace SpeakerEditCommand {

// The sentence for `action`. `before` is the view the change was made on;
// `after` the projection once it was saved (nullptr when undoing); `editID`
// the journal edit that carried the action (given when undoing); `people`
// maps person ids to their names.
std::string describe(const SpeakerEditAction& action, const SpeakerProjection& before, const SpeakerProjection* after,
                     const std::optional<std::string>& editID, const std::map<std::string, std::string>& people);

// "<id> (<label>)" of the first speaker with that id in `before`, else in
// `after`; the bare id when neither has it.
std::string speaker(const std::string& id, const SpeakerProjection& before, const SpeakerProjection* after);

// The person's name, else "person <id>".
std::string person(const std::string& id, const std::map<std::string, std::string>& people);

// "no turns", "T1", "T1 and T2", "T1, T2, and T3" (up to five), or from six
// on "7 turns (T1, T2, T3, …)".
std::string turnList(const std::vector<std::string>& ids);

// The 1-based number of `word` among the words of `turn`'s spans, counted
// across the spans in order; nothing without a turn or when it has no such
// word.
std::optional<std::int64_t> wordNumber(const WordRef& word, const ProjectedTurn* turn);

}  // namespace SpeakerEditCommand

}  // namespace auren
