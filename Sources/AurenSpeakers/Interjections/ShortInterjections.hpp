#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeakers/Interjections/Fillers.hpp"
#include "AurenSpeakers/Interjections/TurnWords.hpp"
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"
#include "AurenSpeakers/Projection/ShortInterjection.hpp"

namespace auren {

// Short turns without a speaker: fillers and backchannels ("um", "yeah",
// "mm-hmm") are hidden, other short fragments inside one speaker's speech
// are attached to that speaker, anything else is left alone. Pure.
namespace ShortInterjections {

// Most tokens a short turn may have.
inline constexpr std::int64_t maxWords = 4;
// Most recognizer words its spans may cover.
inline constexpr std::int64_t maxRecognizerWords = 8;
// Largest silence, in seconds, between the turn and a neighbour.
inline constexpr double gapSeconds = 1.5;
// Largest overlap, in seconds, between the turn and a neighbour.
inline constexpr double overlapSeconds = 0.5;

// The words of a text for the filler test: pieces between white-space
// characters, lower-cased, U+2019 made an apostrophe, and trimmed of every
// character at either end that is no letter, mark or number; empty ones
// dropped. "Oui, d’accord." gives "oui", "d'accord".
std::vector<std::string> tokens(std::string_view text);

// Whether the text ends a sentence: its last scalar that is no white space,
// quotation mark or closing or final punctuation is a sentence terminal or
// a horizontal ellipsis. False for a text without such a scalar.
bool endsSentence(std::string_view text);

// The words covered by fixes the user made (a review edit, a review revert
// or a live correction) whose range lies within the segment's words.
std::unordered_set<WordRef> userChangedWords(const Transcript& transcript);

// The marks of the turns, by turn id. A turn is a candidate when it has no
// speaker, is neither reassigned nor modified nor in `assigned`, covers at
// most 8 recognizer words and 1 to 4 tokens, none of its words changed by
// the user. A filler-only candidate is hidden. Any other candidate is
// attached to the speaker of the previous turn on its track when that turn
// ends within the allowed gap and its last span does not end a sentence, or
// when the next turn on the track has the same speaker and both gaps are
// allowed. Neighbours count with the speakers they had before this call.
std::map<std::string, ShortInterjection> classify(const std::vector<ProjectedTurn>& turns,
                                                  const Transcript& transcript,
                                                  const std::unordered_set<std::string>& assigned);

}  // namespace ShortInterjections

}  // namespace auren
