#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "AurenCLI/Commands/Summary/OnDeviceSummarySchema.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"

namespace auren {
namespace {

namespace Schema = OnDeviceSummarySchema;

// What a small model copies of the notes' text (a label before each part's
// notes) is taken out of every text of its summary; what only looks like a
// label stays.
TEST(OnDeviceSummaryPartLabels, TheNotesPartLabelsAreTakenOutOfEveryText) {
    const struct {
        const char* text;
        const char* left;
    } cases[] = {
        {"Part 1:12%", "12%"},
        {"Part 1: 2 days a week of work from home", "2 days a week of work from home"},
        {"Sales grew by 12%. Part 2: Offer two days a week from home.",
         "Sales grew by 12%. Offer two days a week from home."},
        {"Part 1:Part 2: Tom orders the chat", "Tom orders the chat"},
        {"The chat is part of the budget. Part 3:", "The chat is part of the budget."},
        {"Part 1:", ""},
        // Not a label: no digits, no colon, inside a word, lower case.
        {"Part of the warehouse is rented", "Part of the warehouse is rented"},
        {"Part two: the budget", "Part two: the budget"},
        {"Part 2 of the plan is ready", "Part 2 of the plan is ready"},
        {"Counterpart 2: the supplier", "Counterpart 2: the supplier"},
        {"part 2: the budget", "part 2: the budget"},
        {"The call is at 10:30", "The call is at 10:30"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> items =
            c.left[0] == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.left};
        EXPECT_EQ(Schema::withoutPartLabels(MeetingSummaryDraft{c.text, c.text, {c.text}, {c.text}, false}),
                  (MeetingSummaryDraft{c.left, c.left, items, items, false}))
            << c.text;
        EXPECT_EQ(Schema::withoutPartLabels(MeetingSummaryNotes{{c.text}, false}).notes, items) << c.text;
    }
}

// SmolLM2-1.7B's summary of a ten-minute meeting from its parts' notes: the
// label it put at the start of a key point leaves a lone figure, which the
// cleaning drops, and the rest of the answer is kept as it was.
TEST(OnDeviceSummaryPartLabels, AKeyPointThatWasOnlyALabelIsDroppedByTheCleaning) {
    const std::string notes = MeetingSummarizer::notesText({{"Sales grew by 12%."}, {"Tom orders the chat."}});
    ASSERT_NE(notes.find("Part 1:"), std::string::npos) << notes;
    const MeetingSummaryDraft answer{"Sales growth and the support chat",
                                     "Sales grew by 12%. Part 2: Tom orders the chat.",
                                     {"Part 1:12%", "The garden line sold best"},
                                     {"Part 2: Tom orders the support chat"},
                                     false};
    const auto cleaned = Schema::withoutPartLabels(answer).cleaned();
    ASSERT_TRUE(std::holds_alternative<MeetingSummaryDraft>(cleaned));
    EXPECT_EQ(std::get<MeetingSummaryDraft>(cleaned),
              (MeetingSummaryDraft{"Sales growth and the support chat",
                                   "Sales grew by 12%. Tom orders the chat.",
                                   {"The garden line sold best"},
                                   {"Tom orders the support chat"},
                                   false}));
}

// SmolLM2-1.7B's condensed notes of a ten-minute meeting's three parts,
// asked as the binding asks them: each part's label and the description's
// bound on a note. Nothing of them is left, so the summariser takes the
// parts' notes round-robin instead; a short note of the meeting's own stays.
TEST(OnDeviceSummaryPartLabels, CondensedNotesOfLabelsAndTheDescriptionsBoundAreDropped) {
    const std::string told = MeetingSummarizer::condenseInstructions("en-US") + "\n" + Schema::notesSchemaText("English");
    ASSERT_NE(told.find("201 characters"), std::string::npos) << told;
    const MeetingSummaryNotes answer{{"Part 1:201 characters", "Part 2:201 characters", "Part 3:201 characters"}, false};
    EXPECT_EQ(Schema::withoutEchoes(Schema::withoutPartLabels(answer), told).notes, std::vector<std::string>{});
    const MeetingSummaryNotes kept{{"Part 1: Clearance sale", "Part 2:201 characters", "Budget approved", "notes"}, false};
    EXPECT_EQ(Schema::withoutEchoes(Schema::withoutPartLabels(kept), told).notes,
              (std::vector<std::string>{"Clearance sale", "Budget approved"}));
}

}  // namespace
}  // namespace auren
