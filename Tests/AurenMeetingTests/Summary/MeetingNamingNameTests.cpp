/*
 * Checks which name MeetingNaming::name returns when given a fallback and an optional meeting
 * record.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Summary/MeetingNaming.hpp"

namespace auren {
namespace MeetingNamingNameTests {

TEST(MeetingNamingName, TheRecordsNameWinsUnlessItIsBlank) {
    struct Case {
        const char* name;
        std::optional<std::optional<std::string>> recordName;  // outer: a record; inner: its name
        std::string expected;
    };
    // A bare nullopt leaves the outer optional empty, so there is no record. An empty optional
    // string fills the outer one and leaves the inner one empty, so there is a record without a
    // name.
    const std::vector<Case> cases{
        {"no record", std::nullopt, "Standup"},
        {"a record without a name", std::optional<std::string>{}, "Standup"},
        {"a blank name", std::optional<std::string>{" \t\n"}, "Standup"},
        {"an empty name", std::optional<std::string>{""}, "Standup"},
        {"a name, given back untrimmed", std::optional<std::string>{"  Planning \n"}, "  Planning \n"},
    };
    for (const Case& c : cases) {
        std::optional<MeetingInfo> meeting;
        if (c.recordName) {
            meeting = MeetingInfo::inferred("S1", AudioSource::microphone, Date{});
            // Dereferencing removes the outer layer only, so an empty inner value clears the
            // record's name.
            meeting->name = *c.recordName;
        }
        EXPECT_EQ(MeetingNaming::name("Standup", meeting), c.expected) << c.name;
    }
}

}  // namespace MeetingNamingNameTests
}  // namespace auren
