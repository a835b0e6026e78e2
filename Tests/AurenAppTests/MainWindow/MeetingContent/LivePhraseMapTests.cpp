/*
 * Checks, without a window, how positions in the shown transcript map to the phrases behind them.
 * Rendering turns paragraphs into text plus targets, a target lookup finds the single phrase that
 * a range touches, and an anchor stores a selection relative to its phrase so that it can be
 * placed again after the text has moved. Ranges are a location and a length, with the end
 * excluded.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/MainWindow/MeetingContent/LiveEditTarget.hpp"
#include "AurenAppModel/MainWindow/MeetingContent/LiveSelectionAnchor.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveTranscriptRendering.hpp"

namespace auren {
namespace LivePhraseMapTests {

LiveEditTarget phraseTarget(const std::string& segment, int location, int length) {
    LiveEditTarget target;
    target.range = LiveTextRange{location, length};
    target.hint.segmentID = segment;
    // The word range is fixed, so the key for segment "a" is "a#0-2", which the anchor test
    // expects.
    target.hint.firstWord = 0;
    target.hint.endWord = 2;
    return target;
}

LiveRun finalRun(const std::string& text, const std::string& segment, std::int64_t first, std::int64_t end) {
    return LiveRun{text, true, segment, first, end, 1.0, 2.0, std::nullopt};
}

TEST(LivePhraseMap, ARangeTouchesOnePhraseOrNone) {
    // "aaaa bbbb": a at [0, 4), b at [5, 9).
    const std::vector<LiveEditTarget> targets{phraseTarget("a", 0, 4), phraseTarget("b", 5, 4)};
    struct Case {
        const char* what;
        LiveTextRange range;
        std::optional<std::string> segment;
    };
    // A caret belongs to a phrase from its start up to, but not including, its end: 4 finds
    // nothing and 5 finds "b". The selection {2, 3} covers [2, 5) and stops just before "b", while
    // {3, 3} covers [3, 6) and takes in its first character.
    const std::vector<Case> cases{
        {"a caret at a phrase's start", {0, 0}, "a"},
        {"a caret inside", {3, 0}, "a"},
        {"a caret at a phrase's end", {4, 0}, std::nullopt},
        {"a caret at the next start", {5, 0}, "b"},
        {"a selection inside one", {6, 2}, "b"},
        {"a selection ending where the next starts", {2, 3}, "a"},
        {"a selection of the space only", {4, 1}, std::nullopt},
        {"a selection across both", {3, 3}, std::nullopt},
        {"a caret past the text", {20, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const LiveEditTarget* found = LiveEditTarget::only(c.range, targets);
        EXPECT_EQ(found ? std::optional<std::string>(found->hint.segmentID) : std::nullopt, c.segment) << c.what;
    }
    EXPECT_EQ(LiveEditTarget::only({0, 0}, {}), nullptr);
}

TEST(LivePhraseMap, AnAnchorLandsOnTheSamePhraseWhereverItMovedAndStaysInside) {
    const std::vector<LiveEditTarget> before{phraseTarget("a", 10, 8)};
    // The selection covers [12, 22) and the phrase [10, 18). The shared part [12, 18) is stored as
    // offset 2 from the phrase's start and length 6.
    const std::optional<LiveSelectionAnchor> anchor = LiveSelectionAnchor::of({12, 10}, before);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(*anchor, (LiveSelectionAnchor{"a#0-2", 2, 6})) << "the part inside the phrase";
    EXPECT_EQ(LiveSelectionAnchor::of({15, 0}, before), (LiveSelectionAnchor{"a#0-2", 5, 0})) << "a caret";
    EXPECT_FALSE(LiveSelectionAnchor::of({0, 3}, before));

    struct Case {
        const char* what;
        std::vector<LiveEditTarget> after;
        std::optional<LiveTextRange> range;
    };
    // With the phrase now at 40, offset 2 gives 42. A length of 5 ends it at 45, which cuts the
    // selection to 3. With a length of 2 the offset would lie at the end, so the start moves back
    // to the last character, 41.
    const std::vector<Case> cases{
        {"moved down", {phraseTarget("z", 0, 5), phraseTarget("a", 40, 8)}, LiveTextRange{42, 6}},
        {"shorter now", {phraseTarget("a", 40, 5)}, LiveTextRange{42, 3}},
        {"shorter than the offset", {phraseTarget("a", 40, 2)}, LiveTextRange{41, 1}},
        {"empty now", {phraseTarget("a", 40, 0)}, std::nullopt},
        {"gone", {phraseTarget("b", 40, 8)}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(anchor->range(c.after), c.range) << c.what;
}

TEST(LivePhraseMap, TheRenderingLabelsParagraphsAndMapsOnlyTimedFinalRuns) {
    // The track name is matched with its case: "System" is labelled Mic, and "system" is labelled
    // System.
    const std::vector<LiveParagraph> paragraphs{
        LiveParagraph{"mic", 65, std::string("Anna"),
                      {finalRun("we ship", "s1", 0, 2), finalRun("caf\u00E9 time", "s2", 1, 3),
                       LiveRun{"maybe", false}}},
        LiveParagraph{"System", 3600, std::nullopt, {LiveRun{"no words", true, std::string("s3")}}},
        LiveParagraph{"system", 7322, std::nullopt, {finalRun("hello", "s4", 0, 1)}},
    };
    const LiveTranscriptRendering rendering = LiveTranscriptRendering::render(paragraphs);
    EXPECT_EQ(rendering.text.toStdString(),
              "\u25CF Anna \u00B7 Mic  0:01:05\nwe ship caf\u00E9 time maybe\n"
              "\u25CF Mic  1:00:00\nno words\n"
              "\u25CF System  2:02:02\nhello");
    ASSERT_EQ(rendering.targets.size(), 3u) << "the volatile run and the run without words are not mapped";
    const auto textOf = [&](const LiveEditTarget& target) {
        // Locations count QString units, in which "é" is one, so the part is cut out before the
        // conversion to UTF-8, where it takes two bytes.
        return rendering.text.mid(target.range.location, target.range.length).toStdString();
    };
    EXPECT_EQ(textOf(rendering.targets[0]), "we ship");
    EXPECT_EQ(textOf(rendering.targets[1]), "caf\u00E9 time");
    EXPECT_EQ(textOf(rendering.targets[2]), "hello");
    const LiveHint& hint = rendering.targets[1].hint;
    EXPECT_EQ(hint.schemaVersion, 1);
    EXPECT_EQ(hint.segmentID, "s2");
    EXPECT_EQ(hint.track, "mic");
    EXPECT_EQ(hint.firstWord, 1);
    EXPECT_EQ(hint.endWord, 3);
    EXPECT_EQ(hint.heard, "caf\u00E9 time");
    // A fresh target's action replaces the heard words with themselves.
    EXPECT_EQ(hint.action, LiveHint::Action::replaceText("caf\u00E9 time"));
    EXPECT_EQ(rendering.targets[2].hint.track, "system");
    // The name "Anna" of the paragraph shows in the label but is not passed on to the target.
    EXPECT_EQ(rendering.targets[0].speakerName, std::nullopt);
    EXPECT_TRUE(LiveTranscriptRendering::render({}).text.isEmpty());
}

}  // namespace LivePhraseMapTests
}  // namespace auren
