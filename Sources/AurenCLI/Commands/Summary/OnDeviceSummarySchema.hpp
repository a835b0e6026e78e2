#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "AurenMeeting/Finishing/Summary/MeetingSummaryDraft.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryNotes.hpp"

namespace auren {

// The two answers the local model gives the summariser, each one JSON
// object: the wording that describes it to the model (a description and a
// guide for each key), the GBNF grammar that holds the model to it, and the
// reading of an answer back.
//
// The grammar fixes the keys and their order, caps the lists and bounds
// every text in characters of the Basic Multilingual Plane (one to three
// UTF-8 bytes each, an escape one character), whatever the script, with one
// optional space after each ":" and ",", and holds the title to its guide:
// it does not begin with "Meeting" (a small model's stand-in for a title);
// a note, key point or action item does not open with a speaker's label, as
// the transcript's lines do (SmolLM2-1.7B's notes on a part were its lines,
// "Tom: Hi Ann, Tom here.").
// The answer's token cap counts a token a character of its longest
// sentence: it says whether the room after the prompt holds the answer and
// how long its items may be, while the answer itself may take all of that
// room, so that a script whose characters take more than one token each
// still ends its object. (A cap of three tokens a character, what three
// bytes could take, left no room for a summary in a context of 2,048.)
//
// A text may be as long as the summariser's cleaning keeps (a list item 200
// characters and the "…" it cuts to, a summary 320 and its "…", a title 60
// and one more), so that the cleaning, not the grammar, shortens a long
// text, at a word. Where the context left after the prompt does not hold the
// longest such answer, the list items are bounded shorter, down to a floor
// (AnswerForm); a text the grammar stopped at its bound loses its last,
// broken word (cutAtWords).
namespace OnDeviceSummarySchema {

// One key of an answer as the model is told about it.
struct Field {
    std::string_view key;
    std::string_view guide;
    enum class Kind { text, texts, flag } kind = Kind::text;
    std::size_t maximumCount = 0;  // texts only
    std::size_t maximumCharacters = 0;  // each text's characters
    // A word the text may not begin with, in any case of its ASCII letters;
    // nor may it begin with a space or the marks the cleaning trims from a
    // title, which would only put the word after them.
    std::string_view forbiddenStart{};
    // Whether the text may not open as a line of the transcript does, with
    // a speaker's label ("Tom: Sales grew..."): no colon among its first
    // unlabelledCharacters characters, but one before a digit ("at 10:30").
    bool unlabelled = false;
};

// The characters at the start of an unlabelled text that hold no colon.
inline constexpr std::size_t unlabelledCharacters = 24;

// The notes on one part of a meeting: {"notes": [...]}.
struct PartNotes {
    static constexpr std::string_view description = "Notes on one part of a meeting";
    static constexpr Field notes{"notes", "Two to five short notes, one sentence each", Field::Kind::texts, 6, 201, {},
                                 true};
    // The shortest bound a note is given when the context is short.
    static constexpr std::size_t shortestItemCharacters = 90;
};

// A meeting's title and summary:
// {"title", "summary", "keyPoints", "actionItems", "refused"}.
struct Summary {
    static constexpr std::string_view description = "A meeting's title and summary";
    static constexpr Field title{
        "title", "At most 8 words naming what was discussed; no date, does not begin with Meeting", Field::Kind::text,
        0, 61, "Meeting"};
    static constexpr Field summary{
        "summary", "One or two sentences on what the meeting was about and what came out of it", Field::Kind::text, 0,
        321};
    static constexpr Field keyPoints{"keyPoints", "Up to 5 main points or decisions, one short sentence each",
                                     Field::Kind::texts, 5, 201, {}, true};
    static constexpr Field actionItems{
        "actionItems", "Up to 5 tasks someone agreed to do, with the person; empty when none", Field::Kind::texts, 5,
        201, {}, true};
    // The shortest bound a key point or action item is given when the
    // context is short.
    static constexpr std::size_t shortestItemCharacters = 40;
    static constexpr Field refused{"refused", "True only if you could not summarize this text at all; false otherwise",
                                   Field::Kind::flag};
};

// An answer that is not the object asked for (an answer cut short by its
// budget, say): "The local model's answer was not the summary asked for."
class UnreadableAnswer : public std::runtime_error {
public:
    UnreadableAnswer() : std::runtime_error("The local model's answer was not the summary asked for.") {}
};

// What follows the caller's instructions in the system message: the
// answer's description, one line per key with its kind, its caps and its
// guide, then the object's form with "..." for every text, and last, when a
// language is named ("French"), "Write every text of it in French.".
std::string notesSchemaText(std::string_view languageName = {});
std::string summarySchemaText(std::string_view languageName = {});

// The answers' grammars, start rule "root", with every text as long as the
// cleaning keeps.
std::string notesGrammar();
std::string summaryGrammar();

// The most characters an answer of each grammar can have.
std::size_t notesMaximumBytes();
std::size_t summaryMaximumBytes();

// One call's answer within the context left after its prompt: its grammar,
// the token cap of its longest sentence (never more than the room), and
// the bound it puts on each list item. The items get the longest bound
// (Field::maximumCharacters) that fits the room; none when not even the
// answer's shortest item bound fits, so the prompt is too long.
struct AnswerForm {
    std::string grammar;
    std::int64_t answerTokens = 0;
    std::size_t itemCharacters = 0;
};
std::optional<AnswerForm> notesForm(std::int64_t roomTokens);
std::optional<AnswerForm> summaryForm(std::int64_t roomTokens);

// The answer with every text the grammar stopped at its bound (as many
// characters as the bound: `itemCharacters` for list items) cut at its last
// space, so that no broken word ends it: the title without the "…" its
// cleaning never adds, the summary and list items with it. A text without a
// space (a script written without them) is left whole.
MeetingSummaryNotes cutAtWords(MeetingSummaryNotes notes, std::size_t itemCharacters);
MeetingSummaryDraft cutAtWords(MeetingSummaryDraft draft, std::size_t itemCharacters);

// An answer read back field by field, nothing trimmed or dropped; the notes
// are never a refusal. Anything but one object of exactly the answer's keys
// and kinds throws UnreadableAnswer.
MeetingSummaryNotes readNotes(std::string_view answer);
MeetingSummaryDraft readSummary(std::string_view answer);

// Whether an answer's text copies what the model was told (`told`: the
// instructions and the answer's description) rather than saying something
// of the meeting: it has 3 words or more, and at least half of its runs of 3
// consecutive words stand in `told` too. Words are compared lower-cased
// (ASCII letters), split at anything but letters and digits; any byte of a
// multi-byte character counts as a letter.
bool echoes(std::string_view text, std::string_view told);

// The answer without what echoes `told`: such a title or summary left
// empty (so the summariser's cleaning refuses it), such list items dropped,
// and so a list item of one or two words that are those words of `told` in
// a row ("201 characters", the description's bound on a note).
MeetingSummaryNotes withoutEchoes(MeetingSummaryNotes notes, std::string_view told);
MeetingSummaryDraft withoutEchoes(MeetingSummaryDraft draft, std::string_view told);

// An answer without the labels the notes' text puts before each part's
// notes ("Part 2:", MeetingSummarizer::notesText), which a small model that
// writes from notes copies into its answer (SmolLM2-1.7B: the key point
// "Part 1:12%", a summary going on "... Part 2: Offer two days a week...",
// the condensed notes "Part 1:201 characters", "Part 2:201 characters"):
// each label that starts a word ("Part", a space, digits, a colon) is taken
// out with the spaces after it, and a list item left empty is dropped. What
// is left of a label's item is for the echo test and the cleaning to judge
// (a lone "12%" says nothing).
MeetingSummaryNotes withoutPartLabels(MeetingSummaryNotes notes);
MeetingSummaryDraft withoutPartLabels(MeetingSummaryDraft draft);

}  // namespace OnDeviceSummarySchema

}  // namespace auren
