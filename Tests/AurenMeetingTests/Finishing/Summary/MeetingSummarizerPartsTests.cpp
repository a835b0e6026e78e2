/*
 * Tests the steps that fit a meeting's text into a limited context, without running a model. Sizes
 * are estimated in tokens from the byte count, and a budget is derived from the context. Lines are
 * cleaned of extra white space, cut into pieces where they are too long and grouped into parts;
 * notes are grouped into batches by the size of their printed text. The halving functions split a
 * part or a set of notes further and answer with nothing when no split is left. Throughout, order
 * and content must survive, and a character is not split even if it exceeds the budget.
 */
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace auren {
namespace MeetingSummarizerPartsTests {

using Part = MeetingSummarizer::Part;
using NoteLists = MeetingSummarizer::NoteLists;
using Strings = std::vector<std::string>;

// A line of speaker "A" whose "A: text" is estimated at `tokens`: 3 tokens
// are 7 to 9 bytes, so a text of 3 * tokens - 3 bytes after "A: ".
MeetingSummaryLine lineOfTokens(std::int64_t tokens, char letter = 'x') {
    // For 150 tokens this makes 447 letters, and with the 3 bytes of "A: " 450 bytes, exactly 150
    // tokens. The count must be at least 1, as 0 would turn into a huge unsigned length.
    return {"A", std::string(static_cast<std::size_t>(3 * tokens - 3), letter)};
}

// Measures a line together with its speaker and the separator, which is the form that the budgets
// are compared with.
std::int64_t lineTokens(const MeetingSummaryLine& line) {
    return MeetingSummarizer::estimatedTokens(line.speaker + ": " + line.text);
}

std::string withoutSpaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

TEST(MeetingSummarizerParts, TextsAreEstimatedByTheirBytesAndTheBudgetIsMostOfTheContext) {
    // Three bytes make a token and a started token counts in full, so 4 bytes are 2 tokens. Bytes
    // matter rather than characters: two Japanese characters have 6 bytes and also give 2.
    const std::vector<std::pair<std::string, std::int64_t>> estimates{
        {"", 0}, {"a", 1}, {"abc", 1}, {"abcd", 2}, {"\xC3\xA9", 1}, {"\xE6\x97\xA5\xE6\x9C\xAC", 2},
    };
    for (const auto& [text, tokens] : estimates) EXPECT_EQ(MeetingSummarizer::estimatedTokens(text), tokens) << text;

    // The budget is 55 % rounded down, but at least 200. A context of 365 gives 200.75 and so 200,
    // while 366 gives 201.3 and so 201. Zero and negative contexts get the minimum.
    const std::vector<std::pair<std::int64_t, std::int64_t>> budgets{
        {4096, 2252}, {100, 200}, {0, 200}, {-5000, 200}, {364, 200}, {365, 200}, {366, 201}, {8192, 4505},
        // The largest context still gives its 55 %, not a wrapped product.
        {std::numeric_limits<std::int64_t>::max(), 5'072'854'620'270'126'693},
    };
    for (const auto& [context, budget] : budgets) EXPECT_EQ(MeetingSummarizer::budget(context), budget) << context;
}

TEST(MeetingSummarizerParts, SentencesAreTrimmedAndBlankOnesDropped) {
    EXPECT_EQ(MeetingSummarizer::sentences("First one.  Second one!\n\nThird?"),
              (Strings{"First one.", "Second one!", "Third?"}));
    EXPECT_EQ(MeetingSummarizer::sentences("  no end mark  "), (Strings{"no end mark"}));
    // The ideographic full stop ends a sentence without a space after it.
    EXPECT_EQ(MeetingSummarizer::sentences("\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE3\x80\x82"    // 今日は。
                                           "\xE6\x98\x8E\xE6\x97\xA5\xE3\x80\x82"),                // 明日。
              (Strings{"\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE3\x80\x82", "\xE6\x98\x8E\xE6\x97\xA5\xE3\x80\x82"}));
    EXPECT_EQ(MeetingSummarizer::sentences(""), Strings{});
    // The three bytes are the line separator U+2028, which counts as white space here, so nothing
    // remains.
    EXPECT_EQ(MeetingSummarizer::sentences(" \n\t\xE2\x80\xA8 "), Strings{});
}

// Character runs keep all of the text, spaces included, whereas word runs drop the spaces at which
// they are cut.
TEST(MeetingSummarizerParts, CharacterAndWordRunsKeepWithinTheBudgetAndNeverSplitACharacter) {
    const std::string eAcute = "e\xCC\x81";                              // e + combining acute: 3 bytes
    const std::string flag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xA6";       // 🇨🇦: 8 bytes
    struct Case {
        const char* name;
        std::string text;
        std::int64_t budget;
        Strings characterRuns;
        Strings wordRuns;
    };
    // With budget 2, "aa bb" has 5 bytes and adding " cc" would make 8, so a new run starts. The
    // long word does not fill up the run of "x" but starts its own. Budget 0 still takes one
    // character at a time, so the cutting always moves forward.
    const std::vector<Case> cases{
        {"fits", "ab cd", 2, {"ab cd"}, {"ab cd"}},
        // Budget 1 holds 3 bytes, budget 2 six.
        {"cut by bytes", "abcdefgh", 1, {"abc", "def", "gh"}, {"abc", "def", "gh"}},
        {"words joined while they fit", "aa bb  cc", 2, {"aa bb ", " cc"}, {"aa bb", "cc"}},
        {"a long word cut into runs of its own", "x abcdefgh", 2, {"x abcd", "efgh"}, {"x", "abcdef", "gh"}},
        {"combining marks stay with their letter", eAcute + eAcute + eAcute, 1, {eAcute, eAcute, eAcute},
         {eAcute, eAcute, eAcute}},
        {"a character larger than the budget is a run alone", flag + flag, 1, {flag, flag}, {flag, flag}},
        {"only spaces", "   ", 0, {" ", " ", " "}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeetingSummarizer::characterRuns(c.text, c.budget), c.characterRuns) << c.name;
        EXPECT_EQ(MeetingSummarizer::wordRuns(c.text, c.budget), c.wordRuns) << c.name;
    }
}

TEST(MeetingSummarizerParts, ALongLineIsCutBySentencesThenWordsUnderTheSameSpeaker) {
    // "Ann: " is 2 tokens, so a budget of 10 leaves 8 (24 bytes) for the text.
    const MeetingSummaryLine line{"Ann", "One two three. Four five. Six seven eight nine ten eleven."};
    // The first two sentences together have 25 bytes, one more than the 24 available, so they stay
    // apart. The last sentence has 32 bytes and is cut by words; "Six seven eight nine ten" fills
    // the 24 bytes exactly.
    EXPECT_EQ(MeetingSummarizer::pieces(line, 10),
              (std::vector<MeetingSummaryLine>{{"Ann", "One two three."},
                                               {"Ann", "Four five."},
                                               {"Ann", "Six seven eight nine ten"},
                                               {"Ann", "eleven."}}));
    // Sentences that fit together share a piece.
    EXPECT_EQ(MeetingSummarizer::pieces({"Ann", "One. Two. Three is longer."}, 5),
              (std::vector<MeetingSummaryLine>{{"Ann", "One. Two."}, {"Ann", "Three is"}, {"Ann", "longer."}}));
    // The whole line has 63 bytes, 21 tokens, and comes back unchanged as a single piece.
    EXPECT_EQ(MeetingSummarizer::pieces(line, 100), std::vector<MeetingSummaryLine>{line});
    // A text without sentences gives no piece.
    EXPECT_EQ(MeetingSummarizer::pieces({"Ann", "   \n  "}, 1), std::vector<MeetingSummaryLine>{});
    // A speaker larger than the budget still leaves room for one token.
    const std::string longSpeaker(40, 'S');
    // The speaker and separator alone take 42 bytes, 14 tokens, against a budget of 5. The text
    // still gets one token, 3 bytes, so "ab cd" is cut at its space.
    EXPECT_EQ(MeetingSummarizer::pieces({longSpeaker, "ab cd"}, 5),
              (std::vector<MeetingSummaryLine>{{longSpeaker, "ab"}, {longSpeaker, "cd"}}));
}

TEST(MeetingSummarizerParts, LinesAreGroupedIntoPartsThatFitTheBudget) {
    struct Case {
        const char* name;
        std::vector<MeetingSummaryLine> lines;
        std::vector<std::size_t> partSizes;
    };
    // In a part each line costs one token more than its estimate. 91 + 91 + 18 is exactly 200 and
    // still fits, while 91 + 91 + 19 is 201 and does not.
    const std::vector<Case> cases{
        {"150 and 100 make two parts", {lineOfTokens(150), lineOfTokens(100)}, {1, 1}},
        {"two of 90 cost 91 each: one part of 182", {lineOfTokens(90), lineOfTokens(90)}, {2}},
        {"a third costing 18 fills the part to 200", {lineOfTokens(90), lineOfTokens(90), lineOfTokens(17)}, {3}},
        {"a third costing 19 starts a part", {lineOfTokens(90), lineOfTokens(90), lineOfTokens(18)}, {2, 1}},
        {"blank lines make no part", {{"A", ""}, {"B", " \n\t "}, {"C", "\xC2\xA0\xE2\x80\xA8"}}, {}},
        {"no lines", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> sizes;
        for (const Part& part : MeetingSummarizer::parts(c.lines, 200)) sizes.push_back(part.size());
        EXPECT_EQ(sizes, c.partSizes) << c.name;
    }
    // Confirms that the helper builds lines of the stated size, on which the sums in the cases
    // rest.
    EXPECT_EQ(lineTokens(lineOfTokens(150)), 150);
    EXPECT_EQ(lineTokens(lineOfTokens(90)), 90);
}

TEST(MeetingSummarizerParts, WhiteSpaceInALineBecomesSingleSpaces) {
    // One literal is split before "breaking" because "b" is a hex digit and would be read as part
    // of the escape.
    const std::vector<MeetingSummaryLine> lines{
        {"Ann", "  hello \n\n  world\t!  "},
        {"", "\xC2\xA0" "non\xC2\xA0" "breaking\xE2\x80\xA8line "},
        {"Bo", "\n"},
        {"Bo", "kept"},
    };
    // An empty speaker is kept, but Bo's line of white space is dropped. The three remaining lines
    // are small enough to share a part.
    EXPECT_EQ(MeetingSummarizer::parts(lines, 200),
              (std::vector<Part>{{{"Ann", "hello world !"}, {"", "non breaking line"}, {"Bo", "kept"}}}));

    // ASCII text and text with other characters collapse alike.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a\t\x0B\x0C\r\nb", "a b"},
        {"a\x1C\x1F\x7F b", "a\x1C\x1F\x7F b"},  // separators and delete are no white space
        {"\r\n a  b \r", "a b"},
        {" \t ", ""},
    };
    // Put in front of the same texts, this letter makes them non-ASCII, so both kinds of text are
    // held to the same expectations.
    const std::string accent = "\xC3\xA9";
    for (const auto& [text, collapsed] : cases) {
        const std::vector<Part> ascii = MeetingSummarizer::parts({{"A", text}}, 200);
        const std::vector<Part> expectedASCII =
            collapsed.empty() ? std::vector<Part>{} : std::vector<Part>{{{"A", collapsed}}};
        EXPECT_EQ(ascii, expectedASCII) << text;
        // If the rest collapses to nothing, the space after the accent has to go as well.
        const std::string expected = collapsed.empty() ? accent : accent + " " + collapsed;
        EXPECT_EQ(MeetingSummarizer::parts({{"A", accent + " " + text}}, 200), (std::vector<Part>{{{"A", expected}}}))
            << text;
    }
}

TEST(MeetingSummarizerParts, AWordLongerThanTheRoomIsCutIntoCharacterRuns) {
    // "A: " leaves 199 tokens (597 bytes) of a budget of 200.
    const std::vector<Part> parts = MeetingSummarizer::parts({{"A", std::string(1000, 'x')}}, 200);
    // 1000 - 597 leaves 403 letters. The first piece fills all 200 tokens and costs 201 in a part,
    // so nothing can join it.
    EXPECT_EQ(parts, (std::vector<Part>{{{"A", std::string(597, 'x')}}, {{"A", std::string(403, 'x')}}}));
}

TEST(MeetingSummarizerParts, ALineWithoutSpacesIsCutBySentencesThenCharacters) {
    // 今日は晴れです。 (8 characters) 明日は雨が降るでしょう。 (12), 3 bytes each;
    // a budget of 10 leaves 9 tokens, 9 characters, after "A: ".
    const std::string first =
        "\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE6\x99\xB4\xE3\x82\x8C\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82";
    const std::string secondHead =
        "\xE6\x98\x8E\xE6\x97\xA5\xE3\x81\xAF\xE9\x9B\xA8\xE3\x81\x8C\xE9\x99\x8D\xE3\x82\x8B\xE3\x81\xA7\xE3\x81\x97";
    const std::string secondTail = "\xE3\x82\x87\xE3\x81\x86\xE3\x80\x82";
    const std::vector<Part> parts = MeetingSummarizer::parts({{"A", first + secondHead + secondTail}}, 10);
    // The second sentence has 36 bytes against a room of 27, so it is cut after 9 characters and
    // leaves 3. The first sentence is 27 bytes with "A: " and costs 9 + 1 tokens, which fills its
    // part.
    EXPECT_EQ(parts, (std::vector<Part>{{{"A", first}}, {{"A", secondHead}}, {{"A", secondTail}}}));
}

// A meeting of short and long lines, some with long words and runs of white
// space, from several speakers.
std::vector<MeetingSummaryLine> mixedMeeting() {
    // The last speaker is empty, so lines without a speaker's name take part in the checks too.
    const Strings speakers{"Ann", "Speaker 2", "\xC3\x89lodie", ""};
    std::vector<MeetingSummaryLine> lines;
    for (int i = 0; i < 60; ++i) {
        std::string text;
        // Gives between 1 and 13 sentences, in an order that looks irregular but is the same in
        // each run.
        const int sentences = 1 + (i * 7) % 13;
        for (int s = 0; s < sentences; ++s) {
            text += "Point " + std::to_string(i) + "." + std::to_string(s) + " is about the budget  and\n";
            // A word of at least 300 bytes cannot fit budgets 20 and 64, which hold 60 and 192
            // bytes, so there it has to be cut inside.
            if ((i + s) % 9 == 0) text += std::string(300 + i, 'w') + " ";
            text += "caf\xC3\xA9 plans. ";
        }
        // Each eleventh line, starting with the first, is replaced by white space and must leave
        // no trace in the parts.
        if (i % 11 == 0) text = "  \n ";
        lines.push_back({speakers[static_cast<std::size_t>(i) % speakers.size()], text});
    }
    return lines;
}

TEST(MeetingSummarizerParts, PartsKeepEveryWordAndSpeakerInOrderWithinTheBudget) {
    const std::vector<MeetingSummaryLine> lines = mixedMeeting();
    // The budgets run from one that cuts nearly all lines to the one that a context of 4096 gives.
    for (const std::int64_t budget : {20, 64, 200, 2252}) {
        const std::vector<Part> parts = MeetingSummarizer::parts(lines, budget);
        std::string words;
        std::string shown;
        std::vector<std::string> speakers;
        for (const Part& part : parts) {
            ASSERT_FALSE(part.empty());
            std::int64_t cost = 0;
            for (const MeetingSummaryLine& piece : part) {
                EXPECT_LE(lineTokens(piece), budget) << "a piece over the budget at " << budget;
                EXPECT_EQ(piece.text.find("  "), std::string::npos);
                // The extra token is the cost of a line within a part, as in the grouping test
                // above.
                cost += lineTokens(piece) + 1;
                // Spaces are taken out on both sides, because a cut may remove a space between
                // words or divide a long word without one.
                shown += withoutSpaces(piece.text);
                // Pieces of one line repeat its speaker, so neighbouring repeats are counted once.
                // The expected list is built by the same rule.
                if (speakers.empty() || speakers.back() != piece.speaker) speakers.push_back(piece.speaker);
            }
            // A single piece may use the whole budget and then costs one token more, so the check
            // applies only to parts with several pieces.
            if (part.size() > 1) EXPECT_LE(cost, budget) << "a part over the budget at " << budget;
        }
        std::vector<std::string> expectedSpeakers;
        for (const MeetingSummaryLine& line : lines) {
            std::string text = line.text;
            // Line breaks are removed here but not from the pieces, so a line break left in a
            // piece would make the comparison fail.
            std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
            // A blank line gives no piece, so its speaker must not be expected either.
            if (text.empty()) continue;
            words += text;
            if (expectedSpeakers.empty() || expectedSpeakers.back() != line.speaker)
                expectedSpeakers.push_back(line.speaker);
        }
        EXPECT_EQ(shown, words) << "text lost or reordered at " << budget;
        EXPECT_EQ(speakers, expectedSpeakers) << budget;
    }
}

TEST(MeetingSummarizerParts, PartsAreHalvedByLinesOrASingleLineByPieces) {
    const MeetingSummaryLine a{"A", "one"}, b{"B", "two"}, c{"C", "three"};
    const auto three = MeetingSummarizer::halves({a, b, c});
    ASSERT_TRUE(three);
    // With three lines the middle is rounded down, so the first half gets one line and the second
    // gets two.
    EXPECT_EQ(three->first, Part{a});
    EXPECT_EQ(three->second, (Part{b, c}));

    EXPECT_FALSE(MeetingSummarizer::halves({}));
    // "hi" fits into a single token, the least room a text is given, so no smaller piece can be
    // made.
    EXPECT_FALSE(MeetingSummarizer::halves({{"A", "hi"}}));
    EXPECT_FALSE(MeetingSummarizer::halves({{"A", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xA6"}}));  // one character

    // "Ann: ..." is 18 tokens: pieces of at most 10, 8 for the text.
    const auto one = MeetingSummarizer::halves({{"Ann", "One two three. Four five six. Seven eight nine."}});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->first, (Part{{"Ann", "One two three."}}));
    // A room of 8 tokens is 24 bytes. The first two sentences need 29 together and the last two
    // 32, so there are three pieces, which are then divided like lines.
    EXPECT_EQ(one->second, (Part{{"Ann", "Four five six."}, {"Ann", "Seven eight nine."}}));
}

TEST(MeetingSummarizerParts, NoteListsAreHalvedByListsOrASingleListByNotes) {
    struct Case {
        const char* name;
        NoteLists notes;
        std::optional<std::pair<NoteLists, NoteLists>> halves;
    };
    // An odd count puts the larger share second: five notes become two and three. An empty list
    // among several is kept as a list, so none is lost. A single note cannot be divided, so
    // repeated halving comes to an end.
    const std::vector<Case> cases{
        {"one list of five", {{"a", "b", "c", "d", "e"}}, std::pair{NoteLists{{"a", "b"}}, NoteLists{{"c", "d", "e"}}}},
        {"one list of two", {{"a", "b"}}, std::pair{NoteLists{{"a"}}, NoteLists{{"b"}}}},
        {"three lists", {{"a"}, {"b", "c"}, {}}, std::pair{NoteLists{{"a"}}, NoteLists{{"b", "c"}, {}}}},
        {"one note", {{"a"}}, std::nullopt},
        {"one empty list", {{}}, std::nullopt},
        {"no lists", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(MeetingSummarizer::noteHalves(c.notes), c.halves) << c.name;
}

TEST(MeetingSummarizerParts, RoundRobinTakesEachListsNoteAtAPositionInTurn) {
    struct Case {
        const char* name;
        NoteLists lists;
        std::int64_t limit;
        Strings taken;
    };
    // Position 0 gives "a" and "d", position 1 gives "b", and there the limit of 3 is reached. A
    // list that has run out, or is empty, is skipped without using up the limit.
    const std::vector<Case> cases{
        {"first notes, then second notes", {{"a", "b", "c"}, {"d"}}, 3, {"a", "d", "b"}},
        {"limit 0", {{"a", "b", "c"}, {"d"}}, 0, {}},
        {"a negative limit", {{"a"}}, -1, {}},
        {"more lists than the limit", {{"a", "b"}, {"c", "d"}, {"e"}}, 2, {"a", "c"}},
        {"fewer notes than the limit", {{"a", "b"}, {}, {"c"}}, 10, {"a", "c", "b"}},
        {"no lists", {}, 5, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(MeetingSummarizer::roundRobin(c.lists, c.limit), c.taken) << c.name;
}

TEST(MeetingSummarizerParts, NotesTextNumbersTheListsFromOne) {
    EXPECT_EQ(MeetingSummarizer::notesText({{"a", "b"}, {"c"}}), "Part 1:\n- a\n- b\nPart 2:\n- c");
    EXPECT_EQ(MeetingSummarizer::notesText({}), "");

    // "Part 1:\n- note" is 14 bytes: two lists are 29 (10 tokens), three 44 (15).
    const NoteLists three{{"note"}, {"note"}, {"note"}};
    // Nine tokens hold 27 bytes, too few for the 29 of two lists, so each list stays alone.
    EXPECT_EQ(MeetingSummarizer::batches(three, 9), (std::vector<NoteLists>{{{"note"}}, {{"note"}}, {{"note"}}}));
    EXPECT_EQ(MeetingSummarizer::batches(three, 10), (std::vector<NoteLists>{{{"note"}, {"note"}}, {{"note"}}}));
    EXPECT_EQ(MeetingSummarizer::batches(three, 15), std::vector<NoteLists>{three});
    const auto batches = MeetingSummarizer::batches({{"a"}, {"b"}, {"c"}}, 8);
    ASSERT_EQ(batches.size(), 2u);
    // Two of these lists print as 23 bytes, exactly 8 tokens, so the third starts a batch. Its
    // numbering begins at 1 again, which also affects the size that is compared with the budget.
    EXPECT_EQ(MeetingSummarizer::notesText(batches[1]), "Part 1:\n- c");
    // Eleven lists of one note "n" are 133 bytes with "Part 10:" and "Part 11:"
    // (45 tokens); ten are 120 (40).
    const NoteLists eleven(11, std::vector<std::string>{"n"});
    // The eleventh list would raise the text to 45 tokens, so a budget of 44 stops at ten.
    EXPECT_EQ(MeetingSummarizer::batches(eleven, 44),
              (std::vector<NoteLists>{NoteLists(10, {"n"}), NoteLists(1, {"n"})}));
    EXPECT_EQ(MeetingSummarizer::batches(eleven, 45), std::vector<NoteLists>{eleven});
    // A list too large for the budget is a batch alone.
    const std::vector<std::string> large{std::string(100, 'x')};
    // The large list prints as 110 bytes, 37 tokens, and is neither cut nor dropped. "a" and "b"
    // would fit together but stay apart, because the order is kept.
    EXPECT_EQ(MeetingSummarizer::batches({{"a"}, large, {"b"}}, 10),
              (std::vector<NoteLists>{{{"a"}}, {large}, {{"b"}}}));
    EXPECT_EQ(MeetingSummarizer::batches({}, 10), std::vector<NoteLists>{});
}

TEST(MeetingSummarizerParts, BatchesAreAsLargeAsTheirNotesTextAllows) {
    // Lists of varied sizes, enough that a batch numbers past 9.
    NoteLists notes;
    for (int i = 0; i < 40; ++i) {
        std::vector<std::string> list;
        // The lists hold 0 to 3 notes, so each fourth one is empty, and the padding varies the
        // length of the notes.
        for (int n = 0; n < i % 4; ++n) list.push_back("note " + std::to_string(i) + " " + std::string(i % 7, 'n'));
        notes.push_back(list);
    }
    for (const std::int64_t budget : {1, 12, 40, 77, 150, 400}) {
        const std::vector<NoteLists> batches = MeetingSummarizer::batches(notes, budget);
        NoteLists joined;
        for (std::size_t b = 0; b < batches.size(); ++b) {
            const NoteLists& batch = batches[b];
            ASSERT_FALSE(batch.empty());
            // A batch of one list is exempt, since a list that is too large still has to go
            // somewhere.
            if (batch.size() > 1)
                EXPECT_LE(MeetingSummarizer::estimatedTokens(MeetingSummarizer::notesText(batch)), budget) << budget;
            // The last batch has no successor that it could have taken a list from.
            if (b + 1 < batches.size()) {
                NoteLists grown = batch;
                grown.push_back(batches[b + 1].front());
                // The grown batch is printed anew instead of adding up sizes, because a part
                // number with two digits makes the text longer.
                EXPECT_GT(MeetingSummarizer::estimatedTokens(MeetingSummarizer::notesText(grown)), budget)
                    << "batch " << b << " could have taken the next list at " << budget;
            }
            joined.insert(joined.end(), batch.begin(), batch.end());
        }
        // Joined again, the batches must equal the input, empty lists included, so nothing is
        // lost, repeated or moved.
        EXPECT_EQ(joined, notes) << budget;
    }
}

}  // namespace MeetingSummarizerPartsTests
}  // namespace auren
