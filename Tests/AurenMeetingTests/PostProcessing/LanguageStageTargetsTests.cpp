/*
 * Checks two decisions of the language stage: which journal event records the merge behind a
 * transcript, and whether the languages found are enough to merge. Both are answered from the
 * arguments alone, so the tests need no session on disk.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/PostProcessing/LanguageStageTargets.hpp"

namespace auren {
namespace LanguageStageTargetsTests {

ArchiveEvent journalLine(std::int64_t sequence, std::string kind, std::map<std::string, std::string> details) {
    return ArchiveEvent{sequence, Date{}, std::move(kind), std::move(details)};
}

TEST(LanguageStageTargets, MergeEventIsTheNewestMergeOfTheTranscriptOrItsUnfixedRevision) {
    // For "M" both 1 and 2 match and the later one wins. "W" has no merge of its own, but event 4
    // names "M" as its base, which leads to 2 again. Event 5 is the newest merge of all, yet it
    // belongs to another transcript. "D" has an event of a different kind, so nothing is found.
    const std::vector<ArchiveEvent> events{
        journalLine(1, MeetingEventKind::languagesDetected, {{"transcriptID", "M"}, {"base", "OLD"}}),
        journalLine(2, MeetingEventKind::languagesDetected, {{"transcriptID", "M"}, {"base", "R"}}),
        journalLine(3, MeetingEventKind::deepTranscribed, {{"transcriptID", "D"}}),
        journalLine(4, MeetingEventKind::wordsFixed, {{"transcriptID", "W"}, {"base", "M"}}),
        journalLine(5, MeetingEventKind::languagesDetected, {{"transcriptID", "OTHER"}}),
    };
    for (const std::string id : {"M", "W"}) {
        SCOPED_TRACE(id);
        const auto found = LanguageStage::mergeEvent(id, events);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->sequence, 2);
    }
    EXPECT_EQ(LanguageStage::mergeEvent("D", events), std::nullopt);
    EXPECT_EQ(LanguageStage::mergeEvent("M", {}), std::nullopt);
}

TEST(LanguageStageTargets, MergeableNeedsTheMainLanguageAndTwoUnlessOneWasTargeted) {
    struct Case {
        std::vector<std::string> languages;
        std::vector<std::string> target;
        bool expected;
    };
    // The first target is the main language. {"de", "es"} has two languages but lacks "fr" and
    // fails; {"fr"} alone fails when two were targeted and passes when it was the sole target.
    const std::vector<Case> cases{
        {{"fr"}, {"fr"}, true},
        {{"de", "fr"}, {"fr", "de", "es"}, true},
        {{"de", "es"}, {"fr", "de", "es"}, false},
        {{"fr"}, {"fr", "de"}, false},
        {{}, {}, false},
        {{"fr"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.languages) + " of " + ::testing::PrintToString(c.target));
        EXPECT_EQ(LanguageStage::mergeable(c.languages, c.target), c.expected);
    }
}

}  // namespace LanguageStageTargetsTests
}  // namespace auren
