/*
 * Pins down what maintenance commands mean for reviews. A command maps to a response for an open
 * review: go read-only with a sentence, close, or carry on. The sessions in use are gathered from
 * running commands and open reviews together, and a hold gives one run of a command an identity of
 * its own, so that a review paused by several can release them one at a time.
 */
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace auren {
namespace ReviewMaintenanceTests {

using ReviewMaintenance::Command;
using ReviewMaintenance::Hold;
using ReviewMaintenance::Response;

TEST(ReviewMaintenanceResponse, TellsAnOpenReviewWhatToDoForEachCommand) {
    using ReviewMaintenance::Close;
    using ReviewMaintenance::ReadOnly;
    using ReviewMaintenance::Unaffected;
    // Rows follow the order of `allCommands`, which the loop compares index by index; a new
    // command needs its row at the same place.
    const std::vector<std::pair<Command, Response>> table{
        {Command::recover, ReadOnly{"Murmel is recovering this meeting."}},
        {Command::labelSpeakers, ReadOnly{"Murmel is labelling this meeting's speakers."}},
        {Command::deleteAudio, ReadOnly{"Murmel is deleting this meeting's audio."}},
        {Command::deleteMeeting, Close{}},
        {Command::automaticRelabel, ReadOnly{"Murmel is labelling this meeting's speakers."}},
        {Command::cleanUp, Unaffected{}},
        {Command::echoAnalysis, ReadOnly{"Murmel is removing the call's echo from this meeting."}},
    };
    // Must stop the test on a mismatch, since the loop indexes `allCommands` by the table's size.
    ASSERT_EQ(table.size(), ReviewMaintenance::allCommands.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i].first, ReviewMaintenance::allCommands[i]);
        EXPECT_EQ(ReviewMaintenance::response(table[i].first), table[i].second);
    }
    EXPECT_EQ(ReviewMaintenance::response(Command::automaticRelabel),
              ReviewMaintenance::response(Command::labelSpeakers));
}

TEST(ReviewMaintenance, SessionsInUseAreTheUnionOfCommandsAndReviews) {
    // \"B\" is repeated and \"A\" stands on both sides, so the result shows that duplicates fall
    // together within a list and across the two.
    const std::vector<std::string> commands{"B", "A", "B"};
    const std::set<std::string> reviews{"C", "A"};
    EXPECT_EQ(ReviewMaintenance::sessionsInUse(commands, reviews), (std::set<std::string>{"A", "B", "C"}));
    EXPECT_EQ(ReviewMaintenance::sessionsInUse(std::vector<std::string>{}, reviews), reviews);
    EXPECT_TRUE(ReviewMaintenance::sessionsInUse(std::vector<std::string>{}, std::vector<std::string>{}).empty());
}

TEST(ReviewMaintenanceHold, IsEqualOnlyToItsCopies) {
    // Both are made for the same command, so a comparison by command alone would wrongly call them
    // equal.
    const Hold first(Command::cleanUp);
    const Hold second(Command::cleanUp);
    const Hold copy = first;
    EXPECT_EQ(first.command(), Command::cleanUp);
    EXPECT_EQ(second.command(), Command::cleanUp);
    EXPECT_NE(first, second);
    EXPECT_EQ(copy, first);
    EXPECT_NE(first, Hold(Command::echoAnalysis));

    // A review held by several holds keeps them apart, and finds the one it
    // was paused with by a copy.
    std::unordered_set<Hold> holds{first, second};
    // Lookup in an unordered set needs hash and equality to agree: a copy has to hash like its
    // original, and erasing through the copy must leave the other hold in place.
    EXPECT_EQ(holds.size(), 2u);
    EXPECT_EQ(holds.count(copy), 1u);
    holds.erase(copy);
    EXPECT_EQ(holds.count(first), 0u);
    EXPECT_EQ(holds.count(second), 1u);
}

}  // namespace ReviewMaintenanceTests
}  // namespace auren
