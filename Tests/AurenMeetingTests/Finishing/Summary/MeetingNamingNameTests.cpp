/*
 * Checks which name a meeting shows and which names count as default ones. The name function
 * chooses between the session's own name and the one in an optional record, while isDefaultName
 * judges a bare string. With its first argument empty, source reaches its answer from the name and
 * the file name.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"

namespace auren {
namespace MeetingNamingNameTests {

TEST(MeetingNamingName, TheRecordsNameWinsUnlessItIsBlank) {
    struct Case {
        const char* name;
        std::optional<std::optional<std::string>> recordName;  // outer: a record; inner: its name
        std::string expected;
    };
    // A plain std::nullopt leaves the outer optional empty, while a typed empty optional fills it
    // with a record that has no name.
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
            meeting->name = *c.recordName;
        }
        EXPECT_EQ(MeetingNaming::name("Standup", meeting), c.expected) << c.name;
    }
}

TEST(MeetingNamingName, DefaultNamesAreTheGivenOnesOrNothingOnceTrimmed) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"   ", true},
        {"\t\n", true},
        {"\xE2\x80\x83", true},  // an em space
        {"Meeting", true},
        {" Imported meeting\n", true},
        {"Meeting 2026-12-20 09:30", true},
        {"\xC2\xA0Meeting 2026-12-20 09:30\xE2\x80\xA8", true},  // no-break space, line separator
        {"Meeting 2026-12-20 09:30 notes", false},
        {"Meeting 2026-12-20", false},
        {"Standup", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(MeetingNaming::isDefaultName(name), expected) << name;
    EXPECT_EQ(MeetingNaming::source(std::nullopt, "  ", std::nullopt), MeetingNameSource::defaultName);
    // The trimmed name equals the file name without its extension, so it counts as a default. The
    // literal is split because "ca" are hex digits and would be read into the escape.
    EXPECT_EQ(MeetingNaming::source(std::nullopt, "\xC2\xA0" "call-3", std::string("call-3.m4a")),
              MeetingNameSource::defaultName);
}

}  // namespace MeetingNamingNameTests
}  // namespace auren
