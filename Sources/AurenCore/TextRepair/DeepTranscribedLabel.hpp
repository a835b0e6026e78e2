#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "AurenCore/TextRepair/DeepTranscribedWord.hpp"

// Speaker labels and prompt words that the Whisper model echoed from its
// vocabulary prompt into the words of a final transcript: "Alice Smith:"
// before a sentence, "Alice Smith -" or "Alice Smith —" before it, or a comma
// list of names ("Alice, Bob, Carol.") at the very start. Callers find a
// label with `match`, look up what a reference heard within `heardSpan`, and
// drop the label's words when `isHeard` says nobody said them. Pure functions
// over values.
namespace auren::DeepTranscribedLabel {

using WordSlice = std::span<const DeepTranscribedWord>;
using WordSet = std::unordered_set<std::string>;

// A found label: it runs from the index the search started at to `end`
// (inclusive). With `unhyphenateNext`, the word after `end` begins with a
// hyphen that belongs to the label; whoever removes the label replaces that
// word's text with `unhyphenated` of it.
struct Match {
    enum class Kind { colon, dash, list };

    std::size_t end = 0;
    Kind kind = Kind::colon;
    bool unhyphenateNext = false;

    bool operator==(const Match&) const = default;
};

// The most words one name of a label may have.
inline constexpr std::size_t labelMaxWords = 5;
// A colon label must end within this many words of its start.
inline constexpr std::size_t labelMaxListWords = 15;
// Seconds of reference time taken before a colon label, and after every label.
inline constexpr double referenceSeconds = 2.0;
// Seconds of reference time taken before a dash or list label.
inline constexpr double dashLeadSeconds = 0.5;

// Name particles ("van", "de", ...) and titles ("dr", "mrs", ...), compared
// exactly, case included.
const WordSet& nameParticles();
const WordSet& labelTitles();

// The comparison form of a text: lower-cased, every character that is not a
// letter, mark or digit made a space, the pieces joined by single spaces.
// "Smith:" gives "smith", "O'Neil" "o neil", "—" the empty string.
std::string normalized(std::string_view text);

// The normalized words of a prompt.
WordSet promptWords(std::string_view prompt);

// Whether the trimmed text ends with a period, a question mark or an
// exclamation mark.
bool endsSentence(std::string_view text);

// The echoed label that begins at word `start`, if any. Labels only begin a
// sentence; a colon label needs no support from the prompt, a dash or list
// label only counts when its significant words all come from the prompt.
std::optional<Match> match(WordSlice words, std::size_t start, const WordSet& promptWords);

// The time window, in the words' seconds, in which the label's names would
// have been heard if they were spoken.
struct Window {
    double from = 0;
    double to = 0;
    bool operator==(const Window&) const = default;
};
Window heardSpan(WordSlice words, Match::Kind kind);

// Whether the label's names occur among `heard`, the normalized words a
// reference heard within the window: all of them for a colon label, at least
// one that is not a particle for a dash or list label.
bool isHeard(WordSlice words, Match::Kind kind, const WordSet& heard);

// The normalized words of a label, titles left out (particles stay).
std::vector<std::string> labelNames(WordSlice words);

// Whether the label's significant words (longer than one character, neither
// titles nor particles) all come from the prompt, with at least one of them.
bool fromPrompt(WordSlice words, const WordSet& promptWords);

// How many echoed labels `words` holds and how many words they have, where
// `said` tells for a label (its words and kind) whether it was really spoken.
// Works on its own copy of the words; `said` is called synchronously.
struct Count {
    int labels = 0;
    int words = 0;
    bool operator==(const Count&) const = default;
};
using Said = std::function<bool(WordSlice, Match::Kind)>;
Count count(WordSlice words, const WordSet& promptWords, const Said& said);

// The words without the labels that `said` does not vouch for, and what went.
// After a label goes, the search goes on at the same word, so a label right
// behind it goes too; a removed label that asks for it unhyphenates the word
// after it.
struct Stripped {
    std::vector<DeepTranscribedWord> words;
    Count removed;
    bool operator==(const Stripped&) const = default;
};
Stripped strip(WordSlice words, const WordSet& promptWords, const Said& said);

// The word with a leading hyphen (after trimming) made a space: "-Hello" gives
// " Hello"; any other word comes back unchanged, untrimmed.
std::string unhyphenated(std::string_view word);

}  // namespace auren::DeepTranscribedLabel
