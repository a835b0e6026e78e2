/*
 * Checks which name sources count as the user's own choice.
 */
#include <gtest/gtest.h>

#include "AurenCore/Session/MeetingNameSource.hpp"

namespace auren {
namespace MeetingNameSourceTests {

TEST(MeetingNameSource, OnlyDefaultAndGeneratedNamesAreNotTheUsers) {
    // Anything but the exact strings "default" and "generated" counts as the user's, including an
    // empty or unknown source and "Default" with a capital.
    const struct {
        const char* raw;
        bool isUser;
    } cases[] = {{"user", true}, {"default", false}, {"generated", false}, {"calendar", true}, {"", true},
                 {"Default", true}};
    for (const auto& c : cases) EXPECT_EQ(MeetingNameSource{c.raw}.isUser(), c.isUser) << c.raw;
    EXPECT_EQ(MeetingNameSource::defaultName.rawValue, "default");
}

}  // namespace MeetingNameSourceTests
}  // namespace auren
