#include "AurenMeeting/Finishing/Summary/MeetingSummaryDraft.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Text/Graphemes.hpp"

namespace auren {
namespace MeetingSummaryDraftTests {

using Strings = std::vector<std::string>;
using Problem = MeetingSummaryDraft::Problem;

const std::string ellipsis = "\xE2\x80\xA6";  // …

// `count` words of the form "wordN" joined by single spaces.
std::string numberedWords(std::size_t count, std::string_view stem) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (!text.empty()) text += ' ';
        text += std::string(stem) + std::to_string(i % 10);
    }
    return text;
}

// The first `count` words of a text (split at single spaces).
std::string firstWords(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) at = text.find(' ', at + 1);
    return text.substr(0, at);
}

TEST(MeetingSummaryDraft, OneLineJoinsLinesAndReplacesSpeakerLabels) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Speaker 2 said hi\n\nto unknown speaker", "Someone said hi to someone"},
        {"a\xE2\x80\xA8" "b\xC2\x85" "c\xE2\x80\xA9" "d\r\ne\rf\x0B" "g\x0Ch", "a b c d e f g h"},
        {"\n\n  two  spaces\tand a tab  \n\n", "  two  spaces\tand a tab  "},
        {"SPEAKER 3: hi, speaker 10 and Unknown   Speaker too", "Someone: hi, someone and someone too"},
        {"Unknown\nspeaker agreed", "Someone agreed"},
        {"Ann thanked speaker 2.", "Ann thanked someone."},
        // Not labels: no number, a longer word, a number run into letters.
        {"Speakers 2 and loudspeaker 3 and speaker 2b", "Speakers 2 and loudspeaker 3 and speaker 2b"},
        {"", ""},
        {"\n\r\n", ""},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(MeetingSummaryDraft::oneLine(text), line) << text;
}

TEST(MeetingSummaryDraft, CutKeepsATextWithinTheLimitAndOtherwiseCutsAtASpaceInTheSecondHalf) {
    const std::string eAcute = "e\xCC\x81";  // e + combining acute
    std::string accented;
    for (int i = 0; i < 12; ++i) accented += eAcute;
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::string cut;
    };
    const std::vector<Case> cases{
        {"exactly the limit keeps its final comma", "abcdefghi,", 10, "abcdefghi,"},
        {"cut just after a comma loses it", "abcd, efgh ijk", 10, "abcd"},
        {"a space in the first half is not used", "ab cdefghijkl", 10, "ab cdefghi"},
        {"a space at half the limit is used", "abcde fghijkl", 10, "abcde"},
        {"no space", "abcdefghijkl", 10, "abcdefghij"},
        {"dashes and stops at both ends", "- abc def; ghij", 11, "abc def"},
        {"ideographic full stop", "\xE4\xBC\x9A\xE8\xAD\xB0\xE3\x80\x82\xE4\xBC\x9A\xE8\xAD\xB0", 3,
         "\xE4\xBC\x9A\xE8\xAD\xB0"},
        {"line breaks are not trimmed", "\nabcdefgh", 4, "\nabc"},
        {"characters, not bytes", accented, 10, accented.substr(0, 10 * eAcute.size())},
        {"limit zero", "abc", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MeetingSummaryDraft::cut(c.text, c.limit), c.cut) << c.name;
}

TEST(MeetingSummaryDraft, TitlesLoseLabelsQuotesPrefixesAndTrailingSmallWords) {
    const std::string eightLongWords =
        "Quarterly, international, partnership, expansion, strategy, reviewing, budgets, forecasts";
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> title;
    };
    const std::vector<Case> cases{
        {"label, prefix and dangling word", "Title: Meeting about the budget review for", "The budget review"},
        {"quotes, asterisks and a meeting label", "**\xE2\x80\x9CMeeting: Q3 plan\xE2\x80\x9D**", "Q3 plan"},
        {"French prefix", "La r\xC3\xA9union sur le budget", "Le budget"},
        {"French label", "R\xC3\xA9union \xE2\x80\x94 budget", "Budget"},
        {"upper case may be longer", "\xC3\x9F" "eta review", "SSeta review"},
        {"a combining mark stays with its letter", "e\xCC\x81" "dition plan", "E\xCC\x81" "dition plan"},
        {"label with spaces and guillemets", "TITLE :  \xC2\xAB" "budget\xC2\xBB", "Budget"},
        {"meeting to discuss", "A meeting to discuss hiring", "Hiring"},
        {"meeting dash", "# Meeting - roadmap.", "Roadmap"},
        {"on one line, speaker label replaced", "Speaker 2\nbudget update", "Someone budget update"},
        {"twelve words keep eight, then lose dangling words",
         "Plan budget hiring and roadmap review for the next quarter of year",
         "Plan budget hiring and roadmap review"},
        {"a dangling word inside punctuation", "Roadmap (for)", "Roadmap"},
        {"a dangling ampersand", "Hiring &", "Hiring"},
        {"a dangling French word", "Budget pour \xC3\xA0", "Budget"},
        {"over 60 characters: cut in the second half, no trailing comma", eightLongWords,
         "Quarterly, international, partnership, expansion, strategy"},
        {"only dangling words", "The and of", std::nullopt},
        {"only a prefix", "Meeting about", std::nullopt},
        {"meeting", "\"Meeting\"", std::nullopt},
        {"placeholder words only", "Meeting Title", std::nullopt},
        {"a placeholder word beside a topic", "Summary of the budget", "Summary of the budget"},
        {"r\xC3\xA9union", "R\xC3\xA9union.", std::nullopt},
        {"untitled", "UNTITLED", std::nullopt},
        {"empty", " \n ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(MeetingSummaryDraft::cleanTitle(c.text), c.title) << c.name;
}

TEST(MeetingSummaryDraft, SummariesKeepTwoSentencesAndAtMost320Characters) {
    // 57 words of 6 characters and their spaces make 399 characters; the
    // first 320 hold 45 whole words and a broken one.
    const std::string long400 = numberedWords(57, "abcde");
    struct Case {
        const char* name;
        std::string text;
        std::string summary;
    };
    const std::vector<Case> cases{
        {"three sentences keep the first two", "One is here. Two is there.\nThree is gone.",
         "One is here. Two is there."},
        {"two sentences stay", "One is here. Two is there.", "One is here. Two is there."},
        {"on one line with labels replaced", "Speaker 1 opened.\n\nUnknown speaker agreed.",
         "Someone opened. someone agreed."},
        {"400 characters end after a whole word", long400, firstWords(long400, 45) + ellipsis},
        {"two sentences kept are bounded too", "Ok. " + long400 + ". Third one.",
         "Ok. " + firstWords(long400, 45) + ellipsis},
        {"a part label of the notes is dropped", " Part 1: Sales grew. Hiring lagged.", "Sales grew. Hiring lagged."},
        {"a part named later stays", "Sales grew in part 2: the garden line.", "Sales grew in part 2: the garden line."},
        {"white space only is no summary", " \n \xE2\x80\xA8 ", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        const std::string summary = MeetingSummaryDraft::cleanSummary(c.text);
        EXPECT_EQ(summary, c.summary) << c.name;
        EXPECT_LE(Graphemes::count(summary), MeetingSummaryDraft::maximumSummaryCharacters + 1) << c.name;
    }
}

TEST(MeetingSummaryDraft, ListItemsLoseMarkersNumbersAndRepeats) {
    // 40 words of 6 characters with their spaces: 239 characters; 28 whole
    // words and a broken one fill the first 200.
    const std::string long250 = numberedWords(40, "abcde") + " abcdefghij";
    struct Case {
        const char* name;
        Strings items;
        std::size_t limit;
        Strings cleaned;
    };
    const std::size_t unlimited = std::numeric_limits<std::size_t>::max();
    const std::vector<Case> cases{
        {"marker, number and case", {"- Budget ok", "1. Budget OK"}, unlimited, {"Budget ok"}},
        {"every marker in a row", {"\xE2\x80\xA2\xC2\xB7\xE2\x80\x93 x y"}, unlimited, {"x y"}},
        {"markers without spaces", {"--Hire", "* \xE2\x80\x94 Plan", "12) Ship"}, unlimited, {"Hire", "Plan", "Ship"}},
        {"three digits are no item number", {"123. Ship"}, unlimited, {"123. Ship"}},
        {"a speaker label at the start", {"Speaker 12: ok"}, unlimited, {"Someone: ok"}},
        {"on one line", {"Send\nthe report"}, unlimited, {"Send the report"}},
        {"white space before the marker", {"  - Budget"}, unlimited, {"Budget"}},
        {"empty items are skipped", {"", "-", "\n", " \xE2\x80\xA2 "}, unlimited, {}},
        {"repeats compare as the user sees them", {"Caf\xC3\xA9 ok", "CAFE\xCC\x81 OK"}, unlimited, {"Caf\xC3\xA9 ok"}},
        {"a long item ends after a whole word", {long250}, unlimited, {firstWords(long250, 28) + ellipsis}},
        {"the limit stops it", {"a b", "a b", "c d", "e f"}, 2, {"a b", "c d"}},
        {"limit zero", {"a b"}, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(MeetingSummaryDraft::cleanList(c.items, c.limit), c.cleaned) << c.name;
}

TEST(MeetingSummaryDraft, RefusalsAreFoundWhateverTheirCaseAndApostrophe) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"  I\xE2\x80\x99M SORRY\xE2\x80\xA6", true},
        {"Sorry, no", true},
        {"\xE7\x94\xB3\xE3\x81\x97\xE8\xA8\xB3\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93", true},
        {"\n\tI can\xE2\x80\x99t summarise this", true},
        {"As an AI, I have no opinion", true},
        {"D\xC3\x89SOL\xC3\x89, rien", true},
        {"De\xCC\x81sole\xCC\x81, rien", true},  // decomposed accents
        {"Sorrow", false},
        {"Sorry", false},
        {"The team said: I'm sorry", false},
        {"", false},
    };
    for (const auto& [text, refusal] : cases) EXPECT_EQ(MeetingSummaryDraft::isRefusal(text), refusal) << text;
}

TEST(MeetingSummaryDraft, AListItemSaysSomethingWithTwoWordsOrOneUnspacedWord) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"Budget", false},
        {"ok then", true},
        {"ok\nthen", true},
        {"\xE4\xBA\x88\xE7\xAE\x97\xE7\xA2\xBA\xE8\xAA\x8D", true},                 // 予算確認
        {"\xE4\xBA\x88", false},                                                     // 予
        {"\xE4\xBA\x88!", false},
        {"\xE3\x80\x8C\xE4\xBA\x88\xE7\xAE\x97\xE3\x80\x8D", true},                 // 「予算」
        {"\xE0\xB9\x83\xE0\xB8\x8A\xE0\xB9\x88\xE0\xB9\x81\xE0\xB8\xA5\xE0\xB9\x89\xE0\xB8\xA7", true},  // Thai
        {"OK2", false},
        {"  ", false},
        {"", false},
    };
    for (const auto& [text, says] : cases) EXPECT_EQ(MeetingSummaryDraft::saysSomething(text), says) << text;
}

TEST(MeetingSummaryDraft, APointRepeatsAnActionWhenTheySharePartsOfTheSmallerWordSet) {
    struct Case {
        const char* name;
        std::string point;
        std::string action;
        bool repeats;
    };
    const std::vector<Case> cases{
        {"4 of the smaller set's 5", "Alice sends updated budget numbers tomorrow", "Alice sends updated budget figures",
         true},
        {"3 of 5", "Alice sends revised budget numbers tomorrow", "Alice sends updated budget figures", false},
        {"the point's set is the smaller", "Updated budget figures", "Alice sends updated budget figures today", true},
        {"equal sets, case and punctuation ignored", "SEND-THE-REPORT!", "send the report", true},
        {"words of 2 characters do not count", "Go to the shop now", "Go to the shop later", false},
        {"a set of one word never repeats", "Budget", "Budget", false},
        {"no words", "", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MeetingSummaryDraft::repeats(c.point, c.action), c.repeats) << c.name;
}

TEST(MeetingSummaryDraft, TheFirstProblemOfAnAnswerIsItsResult) {
    struct Case {
        const char* name;
        MeetingSummaryDraft answer;
        std::string_view problem;
    };
    const std::vector<Case> cases{
        {"a refusing title before a missing summary", {.title = "I\xE2\x80\x99m sorry, I can't", .summary = ""},
         Problem::declined},
        {"a refusing title before an unusable one", {.title = "Sorry, no", .summary = "Fine."}, Problem::declined},
        {"a refusing summary", {.title = "Budget", .summary = "\nI am unable to summarize this."}, Problem::declined},
        {"no title", {.title = "Meeting", .summary = "We met."}, Problem::noTitle},
        {"a placeholder for a title", {.title = "Meeting Title", .summary = "We met."}, Problem::noTitle},
        {"another placeholder", {.title = "Untitled r\xC3\xA9union", .summary = "We met."}, Problem::noTitle},
        {"a summary's placeholder", {.title = "Meeting summary", .summary = "We met."}, Problem::noTitle},
        {"no title before no summary", {.title = "", .summary = ""}, Problem::noTitle},
        {"empty summary", {.title = "Budget review", .summary = ""}, Problem::noSummary},
        {"blank summary", {.title = "Budget review", .summary = " \n "}, Problem::noSummary},
        // The title again, in another case or with a full stop, is no summary.
        {"the title as the summary", {.title = "Weekly Planning Meeting", .summary = "Weekly Planning Meeting"},
         Problem::noSummary},
        {"the title again in other case", {.title = "New Office Decision", .summary = "New office decision."},
         Problem::noSummary},
        {"the title again after its prefix is cleaned",
         {.title = "Meeting about the budget", .summary = "The budget!"}, Problem::noSummary},
    };
    for (const Case& c : cases) {
        const MeetingSummaryDraft::Cleaning cleaned = c.answer.cleaned();
        const Problem* problem = std::get_if<Problem>(&cleaned);
        ASSERT_NE(problem, nullptr) << c.name << ": " << std::get<MeetingSummaryDraft>(cleaned).summary;
        EXPECT_EQ(problem->message, c.problem) << c.name;
    }
}

// A summary that says more than its title, or a title that names a topic
// beside a person, is kept.
TEST(MeetingSummaryDraft, ASummaryWithMoreThanTheTitlesWordsAndATitleBesideANameAreKept) {
    const MeetingSummaryDraft answer{.title = "New office", .summary = "The new office is on Harbour Street."};
    ASSERT_TRUE(std::holds_alternative<MeetingSummaryDraft>(answer.cleaned()));
    const std::vector<std::string> names{"Ann", "Sofia Marin", "Others"};
    struct Case {
        const char* title;
        bool onlyAName;
    };
    const std::vector<Case> cases{
        {"Ann", true},          {"ann.", true},           {"Sofia Marin", true},       {"Others", true},
        {"Sofia", false},       {"Ann's budget", false},  {"Sofia Marin's move", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const MeetingSummaryDraft draft{.title = c.title, .summary = "The office moves in June."};
        const std::optional<Problem> problem = draft.titleIsOnlyAName(names);
        EXPECT_EQ(problem.has_value(), c.onlyAName);
        if (problem) EXPECT_EQ(problem->message, Problem::noTitle);
    }
    const MeetingSummaryDraft unnamed{.title = "Ann", .summary = "Ann went over the budget."};
    EXPECT_FALSE(unnamed.titleIsOnlyAName({}).has_value()) << "no names, no match";
    EXPECT_FALSE(MeetingSummaryDraft::sameWords("", ""));
    EXPECT_TRUE(MeetingSummaryDraft::sameWords("R\xC3\xA9union budget", "r\xC3\xA9union, BUDGET"));
}

TEST(MeetingSummaryDraft, ACleanedAnswerKeepsUsefulActionsAndPointsThatDoNotRepeatThem) {
    const std::string sendsKana = "\xE9\x80\x81\xE3\x82\x8B";  // 送る: a kanji and a kana
    const MeetingSummaryDraft answer{
        .title = "Title: Meeting about the budget review for",
        .summary = "Speaker 1 opened.\nThe budget passed. Then we left.",
        .points = {"- Send the report to finance", "Budget approved by the board", "1. budget approved by the board",
                   "Sorry, no more points", "Ok", "Book the venue", "Hiring paused", "Office moves in May",
                   "New laptops ordered", "Extra point dropped"},
        .actions = {"Approve", "I cannot list actions", sendsKana, "- Send the report to finance", "Call Bob today",
                    "Fix the printer", "Plan the offsite", "Book the venue"},
        .refused = true,
    };
    const MeetingSummaryDraft expected{
        .title = "The budget review",
        .summary = "Someone opened. The budget passed.",
        // "Book the venue" stays: the action it repeats is past the fifth.
        .points = {"Budget approved by the board", "Book the venue", "Hiring paused", "Office moves in May",
                   "New laptops ordered"},
        .actions = {sendsKana, "Send the report to finance", "Call Bob today", "Fix the printer", "Plan the offsite"},
        .refused = false,
    };
    const MeetingSummaryDraft::Cleaning cleaned = answer.cleaned();
    const MeetingSummaryDraft* draft = std::get_if<MeetingSummaryDraft>(&cleaned);
    ASSERT_NE(draft, nullptr) << std::get<Problem>(cleaned).message;
    EXPECT_EQ(draft->title, expected.title);
    EXPECT_EQ(draft->summary, expected.summary);
    EXPECT_EQ(draft->points, expected.points);
    EXPECT_EQ(draft->actions, expected.actions);
    EXPECT_FALSE(draft->refused);
    EXPECT_EQ(*draft, expected);
}

// A small model's key points are often its summary's sentences again, or
// one point said twice; each field is held to the rule that drops a point
// repeating an action.
TEST(MeetingSummaryDraft, AnItemThatRepeatsWhatTheAnswerSaidBeforeIsDropped) {
    struct Case {
        const char* name;
        std::vector<std::string> points;
        std::vector<std::string> actions;
        std::vector<std::string> keptPoints;
        std::vector<std::string> keptActions;
    };
    const std::string summary = "The kitchen products are not growing and we pay to store them. Sales grew.";
    const Case cases[] = {
        {"a point that is a sentence of the summary",
         {"The kitchen products are not growing and we pay to store them.", "Hiring is behind plan"},
         {},
         {"Hiring is behind plan"},
         {}},
        {"a point most of whose words the summary has",
         {"Kitchen products are not growing", "Kitchen products are sold in a clearance in August"},
         {},
         {"Kitchen products are sold in a clearance in August"},
         {}},
        {"a point that says an earlier point again",
         {"Hiring is behind plan", "Hiring is far behind plan", "Support waits too long"},
         {},
         {"Hiring is behind plan", "Support waits too long"},
         {}},
        {"an action that says an earlier action again, the next one taking its place",
         {},
         {"Tom sends the price list", "Tom sends the new price list", "Lena writes the job advert",
          "Ann calls the board", "Lena plans the training", "Tom answers the survey", "Ann books the hall"},
         {},
         {"Tom sends the price list", "Lena writes the job advert", "Ann calls the board",
          "Lena plans the training", "Tom answers the survey"}},
        {"a point that repeats a kept action, and an action that repeats an earlier one",
         {"Tom sends the new price list"},
         {"Tom sends the price list", "Tom sends the price list by Friday"},
         {},
         {"Tom sends the price list"}},
    };
    for (const Case& c : cases) {
        const MeetingSummaryDraft answer{.title = "Quarterly review", .summary = summary, .points = c.points,
                                         .actions = c.actions};
        const MeetingSummaryDraft::Cleaning cleaned = answer.cleaned();
        const MeetingSummaryDraft* draft = std::get_if<MeetingSummaryDraft>(&cleaned);
        ASSERT_NE(draft, nullptr) << c.name;
        EXPECT_EQ(draft->summary, summary) << c.name;
        EXPECT_EQ(draft->points, c.keptPoints) << c.name;
        EXPECT_EQ(draft->actions, c.keptActions) << c.name;
    }
}

}  // namespace MeetingSummaryDraftTests
}  // namespace auren
