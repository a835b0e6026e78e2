/*
 * Checks the fields a log line becomes for the system journal, with one line per log level and the
 * same text, subsystem and category in each.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Entry/JournalLogSink.hpp"

namespace auren {
namespace JournalLogSinkTests {

TEST(JournalLogSink, EachLineKeepsItsTextLevelSubsystemAndCategory) {
    struct Case {
        LogLevel level;
        std::string priority;
    };
    // The numbers are syslog priorities, where a lower one is more severe: fault gives 2 and debug
    // 7. No level maps to 4, the warning priority.
    const Case cases[] = {{LogLevel::debug, "7"}, {LogLevel::info, "6"}, {LogLevel::notice, "5"},
                          {LogLevel::error, "3"}, {LogLevel::fault, "2"}};
    for (const Case& item : cases) {
        const LogLine line{.subsystem = "ca.tavaro.auren.app",
                           .category = "insertion",
                           .level = item.level,
                           .format = "Target: typing into a field in %{public}s (%{public}s)",
                           .message = "Target: typing into a field in kitty (The field cannot be read back.)"};
        // MESSAGE carries the finished text, not the format with its placeholders. Comparing whole
        // vectors fixes the order and number of the fields as well as their content.
        const std::vector<std::string> expected{
            "MESSAGE=Target: typing into a field in kitty (The field cannot be read back.)",
            "PRIORITY=" + item.priority,
            "SYSLOG_IDENTIFIER=Murmel",
            "AUREN_SUBSYSTEM=ca.tavaro.auren.app",
            "AUREN_CATEGORY=insertion",
        };
        EXPECT_EQ(JournalLogSink::fields(line), expected) << item.priority;
    }
}

}  // namespace JournalLogSinkTests
}  // namespace auren
