/*
 * Pins how SpeakerSelector turns typed text into a speaker, a turn, a time, a split word or a new
 * speaker's name, together with the full text of its refusals. Tables of input and expected text
 * run against projections built in memory. Calls that can refuse go through outcome, which folds a
 * result or a thrown AurenError into one string, so one column covers both. The parsers that
 * answer with an optional are compared directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerSelector.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace SpeakerSelectorTests {

// Name and label are separate because matching goes by name while refusals print the label: "ANNA"
// finds S2 by its name "anna", and the message shows "anna (auto)".
ProjectedSpeaker speakerOf(std::string id, std::int64_t ordinal, std::string name, std::string label) {
    return ProjectedSpeaker({.id = std::move(id),
                             .ordinal = ordinal,
                             .name = std::move(name),
                             .label = std::move(label)});
}

// Spans may be left out for lookups by ID or time; the split test needs them to count words.
ProjectedTurn turnOf(std::string id, std::string track, double start, double end, std::vector<WordSpan> spans = {}) {
    return ProjectedTurn{.id = std::move(id),
                         .track = std::move(track),
                         .start = start,
                         .end = end,
                         .spans = std::move(spans),
                         .assignmentScore = 1.0};
}

SpeakerProjection projectionOf(std::vector<ProjectedSpeaker> speakers, std::vector<ProjectedTurn> turns = {}) {
    SpeakerProjection projection;
    projection.speakers = std::move(speakers);
    projection.turns = std::move(turns);
    return projection;
}

// The target's text ("speaker S2", "unknown"), or the refusal's sentence.
template <class Body>
std::string outcome(Body body) {
    // Only AurenError is turned into text. Any other exception leaves this function and fails the
    // test.
    try {
        return body();
    } catch (const AurenError& error) {
        // EXPECT is used since the ASSERT macros need a function returning void. The check also
        // fails a refusal that has the right words but the wrong kind.
        EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput) << error.message();
        return "refused: " + error.message();
    }
}

// Every alternative other than Speaker reads as "unknown", so a further alternative in
// SpeakerTarget would need its own branch here to be told apart.
std::string targetText(const SpeakerTarget& target) {
    if (const auto* s = std::get_if<SpeakerTarget::Speaker>(&target.value)) return "speaker " + s->id;
    return "unknown";
}

// Must stay in step with the meeting projection in the next test. Numbers are the speakers'
// ordinals, not positions, so 5 is skipped; S7 has a label equal to its ID and gets no
// parentheses.
const std::string meetingList =
    "Speakers: 1 S1 (Speaker 1), 2 S2 (Bob), 3 user:ABC (Carol), 4 Eve (Speaker 4), 6 S6 (eve), 7 S7, or unknown.";

TEST(SpeakerSelector, ResolvesASpeakerByIDNumberOrName) {
    // "Eve" is the ID of speaker 4 and, ignoring case, the name of S6, so this data shows whether
    // IDs are tried before names.
    const SpeakerProjection meeting = projectionOf({
        speakerOf("S1", 1, "Speaker 1", "Speaker 1"),
        speakerOf("S2", 2, "Bob", "Bob"),
        speakerOf("user:ABC", 3, "Carol", "Carol"),
        speakerOf("Eve", 4, "Speaker 4", "Speaker 4"),
        speakerOf("S6", 6, "eve", "eve"),
        speakerOf("S7", 7, "S7", "S7"),
    });
    // Each clash has its own speakers: S1 and S2 have names that differ only in case, S3 and S4
    // share number 3, S5 is named "3", and S8 takes the name "Unknown", which wins over the
    // reserved word.
    const SpeakerProjection twins = projectionOf({
        speakerOf("S1", 1, "Anna", "Anna"),
        speakerOf("S2", 2, "anna", "anna (auto)"),
        speakerOf("S3", 3, "Cy", "Cy"),
        speakerOf("S4", 3, "Di", "Di"),
        speakerOf("S5", 5, "3", "3"),
        speakerOf("S8", 8, "Unknown", "Unknown"),
    });
    const SpeakerProjection empty = projectionOf({});
    struct Case {
        std::string typed;
        const SpeakerProjection* projection;
        std::string expected;
    };
    // Surrounding blanks and case are ignored, and a "user:" ID can be typed without its prefix.
    // The twenty-digit number does not fit in 64 bits; it has to be refused as unmatched text, not
    // wrapped round to some speaker's number.
    const std::vector<Case> cases{
        {"speaker 2", &meeting, "speaker S2"},
        {"Speaker2", &meeting, "speaker S2"},
        {"SPEAKER   2", &meeting, "speaker S2"},
        {"2", &meeting, "speaker S2"},
        {" \t2\n", &meeting, "speaker S2"},
        {"speaker-2", &meeting, "refused: No speaker matches \u201Cspeaker-2\u201D. " + meetingList},
        {"speaker", &meeting, "refused: No speaker matches \u201Cspeaker\u201D. " + meetingList},
        {"99999999999999999999", &meeting,
         "refused: No speaker matches \u201C99999999999999999999\u201D. " + meetingList},
        {"Eve", &meeting, "speaker Eve"},  // the exact ID beats S6's name
        {"EVE", &meeting, "speaker Eve"},  // the ID ignoring case, as stored
        {"abc", &meeting, "speaker user:ABC"},
        {"ABC", &meeting, "speaker user:ABC"},
        {"user:abc", &meeting, "speaker user:ABC"},
        {"CAROL", &meeting, "speaker user:ABC"},
        {"bob ", &meeting, "speaker S2"},
        {"Unknown", &meeting, "unknown"},
        {"  ", &meeting, "refused: Name a speaker. " + meetingList},
        {"ANNA", &twins,
         "refused: \u201CANNA\u201D matches more than one speaker: S1 (Anna), S2 (anna (auto)). Use the full ID."},
        // Two speakers numbered 3 stop the search before S5's name "3".
        {"3", &twins, "refused: \u201C3\u201D matches more than one speaker: S3 (Cy), S4 (Di). Use the full ID."},
        {"unknown", &twins, "speaker S8"},
        {"", &empty, "refused: Name a speaker. This meeting has no listed speakers; use unknown."},
        {"unknown", &empty, "unknown"},
        {"Ann", &empty,
         "refused: No speaker matches \u201CAnn\u201D. This meeting has no listed speakers; use unknown."},
    };
    for (const auto& c : cases) {
        // The lookup sits inside the lambda so that it runs within outcome's try block; called as
        // a plain argument, it would throw before outcome began.
        EXPECT_EQ(outcome([&] { return targetText(SpeakerSelector::speaker(c.typed, *c.projection)); }), c.expected)
            << c.typed;
    }
}

TEST(SpeakerSelector, ReadsOnlyASCIIDigitsAsASpeakerNumber) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> number;
    };
    // The prefix may touch the digits or stand apart by spaces, but signs, hyphens and trailing
    // letters give no number. The last two rows straddle the 64-bit limit: the largest value is
    // read, one more is not. U+0663 is a digit outside ASCII.
    const std::vector<Case> cases{
        {"3", 3},         {"Speaker 3", 3},    {"SPEAKER3", 3},         {"speaker   12", 12},
        {"speaker-3", {}}, {"#3", {}},         {"3rd", {}},             {"+3", {}},
        {"\u0663", {}},   {"speaker", {}},     {"9223372036854775807", 9223372036854775807},
        {"9223372036854775808", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SpeakerSelector::ordinal(c.text), c.number) << c.text;
}

TEST(SpeakerSelector, ResolvesATurnByIDOrTime) {
    // The layout sets up each time case: T1 ends where T2 starts, T2 and T3 overlap from 15 to 20
    // on different tracks, and there are gaps from 25 to 30 and from 40 to 45.
    const SpeakerProjection labels = projectionOf({}, {
        turnOf("T1", "mic", 0, 10),
        turnOf("T2", "mic", 10, 20),
        turnOf("T3", "system", 15, 25),
        turnOf("T4", "system", 30, 40),
        turnOf("T12", "mic", 45, 60),
    });
    // A and B overlap on one track, so adding a track cannot settle the choice and the refusal
    // asks for an ID instead. Tx and tX differ only in case, so "TX" fits both.
    const SpeakerProjection crowded = projectionOf({}, {
        turnOf("A", "mic", 0, 10),
        turnOf("B", "mic", 4, 8),
        turnOf("Tx", "system", 20, 30),
        turnOf("tX", "system", 20, 30),
    });
    const SpeakerProjection none = projectionOf({});
    // An empty optional means no track was given, so both tracks are searched.
    const std::optional<std::string> any;
    struct Case {
        std::string typed;
        std::optional<std::string> track;
        const SpeakerProjection* projection;
        std::string expected;
    };
    // The empty text with track "Mic" is refused for its track, so that check comes first. At 10
    // the turn that starts wins over the one that ends, yet 40 still finds T4 because no turn
    // starts there. For 27, T3 ended 2 seconds earlier and T4 starts 3 later, so T3 is nearest; on
    // mic alone it is T2. Shown times drop the fraction: 42.5 prints as 00:00:42.
    const std::vector<Case> cases{
        {"T1", any, &labels, "T1"},
        {" T2\n", any, &labels, "T2"},
        {"t12", any, &labels, "T12"},
        {"T3", "system", &labels, "T3"},
        {"T3", "mic", &labels, "refused: Turn T3 is on the system track, not mic."},
        {"T99", any, &labels,
         "refused: There is no turn T99 in the current speaker labels. List them with murmel speakers list --turns."},
        {"hello", any, &labels,
         "refused: \u201Chello\u201D is neither a turn ID (T12) nor a time (01:12:03, 12:03.5, or 723.5 seconds)."},
        {"", "Mic", &labels, "refused: Unknown track \u201CMic\u201D: use mic or system."},
        {" ", any, &labels, "refused: Name a turn by its ID (T12) or by a time (00:12:05)."},
        {"5", any, &labels, "T1"},
        {"10", any, &labels, "T2"},  // one turn's end is the next one's start
        {"0:10", "mic", &labels, "T2"},
        {"40", any, &labels, "T4"},  // the end of the only turn there
        {"17", "system", &labels, "T3"},
        {"17", any, &labels,
         "refused: Both tracks have a turn at 00:00:17: T2 (mic), T3 (system). Add --track mic or --track system."},
        {"27", any, &labels, "refused: No turn at 00:00:27. The nearest is T3 (system, 00:00:15\u201300:00:25)."},
        {"27", "mic", &labels,
         "refused: No turn at 00:00:27 on the mic track. The nearest is T2 (mic, 00:00:10\u201300:00:20)."},
        {"42.5", any, &labels,  // T4 and T12 are as near: the earlier in the list
         "refused: No turn at 00:00:42. The nearest is T4 (system, 00:00:30\u201300:00:40)."},
        {"5", "mic", &crowded,
         "refused: More than one turn is at 00:00:05 on the mic track: A (mic), B (mic). Name the turn by its ID."},
        {"5", any, &crowded, "refused: More than one turn is at 00:00:05: A (mic), B (mic). Name the turn by its ID."},
        {"TX", any, &crowded, "refused: \u201CTX\u201D matches more than one turn: Tx, tX. Use the exact ID."},
        {"5", any, &none, "refused: No turn at 00:00:05."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome([&] { return SpeakerSelector::turn(c.typed, c.track, *c.projection); }), c.expected)
            << c.typed << " " << c.track.value_or("-");
    }
}

TEST(SpeakerSelector, ReadsSecondsMinutesAndHours) {
    struct Accepted {
        std::string text;
        double seconds;
    };
    // Fields add up by sixties: 12:03.5 is 12 × 60 + 3.5 = 723.5, and 1:2:3 is 3600 + 120 + 3 =
    // 3723. The leading field may pass 59, as in 90:00, though later ones may not.
    const std::vector<Accepted> accepted{
        {"723.5", 723.5}, {"12:03.5", 723.5}, {"0:12:03.5", 723.5}, {"90:00", 5400}, {"1:2:3", 3723},
        {".5", 0.5},      {"5.", 5},          {" 7\n", 7},          {"100:59:59", 363599},
    };
    // Exact comparison of doubles works here because whole numbers and halves have exact binary
    // forms.
    for (const auto& c : accepted) EXPECT_EQ(SpeakerSelector::time(c.text), c.seconds) << c.text;
    // A fraction too small for a double is a time of 0, not a refusal.
    EXPECT_EQ(SpeakerSelector::time("0." + std::string(400, '0') + "1"), 0.0);

    // The second column is the text as the refusal quotes it, which differs only for " :", where
    // the blank is trimmed. Exponents, hex and signs are refused even though strtod would read
    // them, and 400 nines are too large for a double.
    const std::vector<std::pair<std::string, std::string>> refused{
        {"12:60", "12:60"}, {"1.5:00", "1.5:00"}, {"1:2:3:4", "1:2:3:4"}, {".", "."},   {"1e3", "1e3"},
        {"-5", "-5"},       {" :", ":"},          {"", ""},               {"1..2", "1..2"}, {"1:", "1:"},
        {"+5", "+5"},       {"\u0663", "\u0663"}, {"0x10", "0x10"},
        {std::string(400, '9'), std::string(400, '9')},
    };
    for (const auto& [text, shown] : refused) {
        EXPECT_EQ(outcome([&] { return std::to_string(SpeakerSelector::time(text)); }),
                  "refused: \u201C" + shown +
                      "\u201D is not a time: use h:mm:ss (01:12:03), mm:ss (12:03.5), or seconds (723.5).")
            << text;
    }
}

TEST(SpeakerSelector, FindsTheWordThatStartsASplit) {
    // Two segments share the ID seg-1, and the first must win. If the one-word "shadowed" were
    // used, T1 would count 3 words instead of 4.
    Transcript transcript;
    transcript.id = "R1";
    transcript.segments = {testsupport::segment("seg-1", 0, 4, "one two three four"),  // words start at 0, 1, 2, 3
                           testsupport::segment("seg-2", 4, 6, "five six"),            // at 4 and 5
                           testsupport::segment("seg-1", 9, 10, "shadowed")};
    // T1 takes two words from each segment, so its words start at 0, 1, 4 and 5. The segment of T3
    // is not in the transcript, which leaves it with no words.
    const SpeakerProjection labels = projectionOf(
        {}, {
                turnOf("T1", "mic", 0, 6, {{"seg-1", 0, 2}, {"seg-2", 0, 2}}),
                turnOf("T2", "mic", 2, 3, {{"seg-1", 2, 3}}),
                turnOf("T3", "mic", 7, 8, {{"missing", 0, 3}}),
                turnOf("T4", "mic", 3, 4, {{"seg-1", 3, 9}}),  // past the segment's words: one word
            });
    const std::optional<std::int64_t> noWord;
    const std::optional<std::string> noTime;
    struct Case {
        std::string turnID;
        std::optional<std::int64_t> atWord;
        std::optional<std::string> at;
        std::string expected;
    };
    const std::string both = "refused: Say where to split: --at-word N or --at TIME, not both.";
    // Word 1 is outside the range because splitting there would leave the first part empty.
    const std::string range =
        "refused: Turn T1 has 4 words; --at-word takes 2 to 4 (the word that starts the second part).";
    // A time picks the first word starting at or after it: 0.5 gives the word at 1, and 4 gives
    // the word at 4 itself. 5.5 lies inside T1 but after its last word starts, so it is refused.
    // T2 is given both a word and a time yet is refused for its length, so the word count is
    // checked before the arguments. Unlike turn lookup, the ID must match in case here.
    const std::vector<Case> cases{
        {"T1", 2, noTime, "seg-1#1"},
        {"T1", 3, noTime, "seg-2#0"},
        {"T1", 4, noTime, "seg-2#1"},
        {"T1", 1, noTime, range},
        {"T1", 5, noTime, range},
        {"T1", noWord, "0", "refused: 00:00:00 is at or before the first word of T1; pick a later time."},
        {"T1", noWord, "0.5", "seg-1#1"},
        {"T1", noWord, "4", "seg-2#0"},
        {"T1", noWord, "5.5",
         "refused: No word of T1 begins at or after 00:00:05; the turn runs 00:00:00\u201300:00:06."},
        {"T1", noWord, "soon",
         "refused: \u201Csoon\u201D is not a time: use h:mm:ss (01:12:03), mm:ss (12:03.5), or seconds (723.5)."},
        {"T1", 2, "0.5", both},
        {"T1", noWord, noTime, both},
        {"T2", 2, "0.5", "refused: Turn T2 has 1 word; there is nothing to split."},
        {"T4", 2, noTime, "refused: Turn T4 has 1 word; there is nothing to split."},
        {"T3", 2, "0.5", "refused: Turn T3 has 0 words; there is nothing to split."},
        {"t1", 2, noTime, "refused: There is no turn t1."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome([&] {
                      const WordRef ref = SpeakerSelector::splitWord(c.turnID, c.atWord, c.at, labels, transcript);
                      // The word index counts from 0 within its segment, while --at-word counts
                      // from 1 across the turn: word 3 of T1 is seg-2#0.
                      return ref.segmentID + "#" + std::to_string(ref.word);
                  }),
                  c.expected)
            << c.turnID << " " << c.atWord.value_or(-1) << " " << c.at.value_or("-");
    }
}

TEST(SpeakerSelector, ReadsANewSpeakerArgument) {
    using New = SpeakerSelector::NewSpeaker;
    struct Case {
        std::string typed;
        // Two kinds of empty matter: nullopt means the text does not ask for a new speaker, while
        // New{} means it does but gives no name.
        std::optional<New> answer;
    };
    // Blanks around the name are dropped and inner runs shrink to one space, so "  A  B " becomes
    // "A B". Without a colon, the whole trimmed text has to be "new", which is why "newt" and "new
    // speaker" do not count.
    const std::vector<Case> cases{
        {"New", New{}},           {" new\n", New{}},       {"new:", New{}},     {"new: \t", New{}},
        {"NEW:  A  B ", New{"A B"}}, {"new:Ann", New{"Ann"}}, {"newt", std::nullopt}, {"new speaker", std::nullopt},
        {"renew", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SpeakerSelector::newSpeakerName(c.typed), c.answer) << c.typed;
}

}  // namespace SpeakerSelectorTests
}  // namespace auren
