/*
 * Checks that join and split requests compare by value, including where they were made, and that
 * JoinChoice and SplitChoice hand their request on unchanged. Each variant starts as a copy of the
 * menu's request, so an inequality comes from the one part changed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "AurenMeeting/Workspace/Review/Choices/JoinChoice.hpp"
#include "AurenMeeting/Workspace/Review/Choices/ReviewJoinResolution.hpp"
#include "AurenMeeting/Workspace/Review/Choices/ReviewSplitResolution.hpp"
#include "AurenMeeting/Workspace/Review/Choices/SplitChoice.hpp"

namespace auren {
namespace ReviewTurnRequestTests {

const ReviewRevision shown{.moves = 2, .wordsEpoch = 5, .runID = "R1"};

TEST(ReviewJoinRequest, TellsRequestsOfTheFieldFromThoseOfMenusAtTheSameWord) {
    const ReviewJoinRequest fromMenu{.paragraphID = "T4", .word = {"seg-4", 0}, .turnID = "T4", .seen = shown};
    ReviewJoinRequest again = fromMenu;
    EXPECT_EQ(JoinChoice(again).request, fromMenu) << "the same word, revision and place";
    again.fromField = true;
    EXPECT_NE(again, fromMenu);
    ReviewJoinRequest later = fromMenu;
    // Copied from fromMenu and not from again, so fromField still matches and moves going from 2
    // to 3 is the sole difference.
    later.seen.moves = 3;
    EXPECT_NE(later, fromMenu) << "shown under another revision";
}

TEST(ReviewSplitRequest, CarriesTheFieldOnlyWhenTheFieldAskedForIt) {
    const ReviewSplitRequest fromMenu{.word = {"seg-2", 3}, .turnID = "T2", .seen = shown};
    EXPECT_FALSE(SplitChoice(fromMenu).request.field);
    ReviewSplitRequest fromField = fromMenu;
    // The text has a full stop that the word lacks, so the checks below show that the typed text
    // is kept apart from the words.
    fromField.field = ReviewSplitRequest::Field{
        .words = {ReviewWord(WordRef{"seg-2", 3}, "Friday", 4.5, std::nullopt, true)}, .text = "Friday."};
    EXPECT_NE(fromField, fromMenu);
    EXPECT_EQ(fromField.field->text, "Friday.");
    EXPECT_EQ(fromField.field->words.front().ref, (WordRef{"seg-2", 3}));
}

}  // namespace ReviewTurnRequestTests
}  // namespace auren
