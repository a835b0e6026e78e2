/*
 * Checks the text a history row shows for a dictation: app, time, badge, warning flag and the
 * label for screen readers, all made by HistoryRowText::of from a record and an already formatted
 * time. It also pins the width at which a row turns compact.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "AurenAppModel/MainWindow/History/HistoryRowText.hpp"

namespace auren {
namespace HistoryRowTextTests {

// `text` and `heard` are separate because a difference between them is what earns the "Fixed"
// badge.
DictationRecord dictation(const std::string& text, std::optional<std::string> app, const std::string& heard) {
    return DictationRecord({.id = UUID::random(), .app = std::move(app), .language = "en-US", .text = text, .heard = heard});
}

TEST(HistoryRowText, NamesTheAppTheBadgeAndItsColourAndKeepsTheBreaksForScreenReaders) {
    // Text and heard words are equal in these two records, so their badge can come only from the
    // outcome.
    DictationRecord unverified = dictation("Text", "Mail", "Text");
    unverified.outcome.kind = DictationRecord::OutcomeKind::unverified;
    DictationRecord notInserted = dictation("Text", "Mail", "Text");
    notInserted.outcome.kind = DictationRecord::OutcomeKind::needsCopy;
    const struct {
        DictationRecord record;
        const char* app;
        std::optional<std::string> badge;
        bool warning;
        const char* label;
    } cases[] = {
        {dictation("Plain\ntext", std::nullopt, "Plain\ntext"), "Unknown app", std::nullopt, false,
         "Unknown app, 9:41 AM. Plain\ntext"},
        {dictation("Send it tomorrow", "Mail", "send it to Morrow"), "Mail", "Fixed", false,
         "Mail, 9:41 AM, Fixed. Send it tomorrow"},
        {unverified, "Mail", "Unverified", true, "Mail, 9:41 AM, Unverified. Text"},
        {notInserted, "Mail", "Not inserted", true, "Mail, 9:41 AM, Not inserted. Text"},
    };
    // The warning is set for the two outcome badges but not for "Fixed". The label puts the badge
    // after the time and leaves it out with its comma when there is none.
    for (const auto& each : cases) {
        const HistoryRowText text = HistoryRowText::of(each.record, "9:41 AM");
        EXPECT_EQ(text.app, each.app);
        EXPECT_EQ(text.time, "9:41 AM");
        EXPECT_EQ(text.badge, each.badge);
        // A bare true or false would not tell which row failed, so the label is printed too.
        EXPECT_EQ(text.warning, each.warning) << each.label;
        EXPECT_EQ(text.label, each.label);
    }
    // The limit is exclusive: 259 is compact, 260 is not.
    EXPECT_TRUE(HistoryRowText::compact(259));
    EXPECT_FALSE(HistoryRowText::compact(260));
}

}  // namespace HistoryRowTextTests
}  // namespace auren
