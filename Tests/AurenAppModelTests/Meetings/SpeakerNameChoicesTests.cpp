/*
 * Runs a table of name lists through `choices` and compares the whole result, so order, trimming
 * and dropped duplicates are checked together.
 */
#include "AurenAppModel/Meetings/SpeakerNameChoices.hpp"

#include <gtest/gtest.h>

namespace auren { namespace SpeakerNameChoicesTests {

TEST(SpeakerNameChoices, PutsTheMeetingsNamesFirstWithoutBlanksOrCaseDuplicates) {
    struct Case {
        std::string name;
        std::vector<std::string> inMeeting, known, expected;
    };
    // In the fourth row the meeting's "ana" is taken first, so "ANA" and the trimmed " Ana " add
    // nothing and "Bo" follows.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, {}},
        {"meeting first, trimmed", {" Ana\n", "Bo"}, {"Cy\t"}, {"Ana", "Bo", "Cy"}},
        {"blanks left out", {"", " \n "}, {"\t", "Dee"}, {"Dee"}},
        {"the first form wins across both lists", {"ana"}, {"ANA", " Ana ", "Bo"}, {"ana", "Bo"}},
        {"case duplicates within one list", {"Élodie", "ÉLODIE", "élodie"}, {}, {"Élodie"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SpeakerNameChoices::choices(c.inMeeting, c.known), c.expected);
    }
}

}}  // namespace auren::SpeakerNameChoicesTests
