/*
 * Checks how the output of a rename command is read in two ways: as a full outcome, and for the
 * message to show. The outcome needs a complete document of at most maxOutcomeBytes, while the
 * message survives both an oversized document and one with fields left out.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "AurenAppModel/MeetingCommands/RenamePrinted.hpp"

namespace auren {
namespace RenamePrintedTests {

// Left without its closing brace, so a case can close it at once or add another member first.
const std::string outcomeDocument =
    R"({"sessionID": "A1", "status": "renamed", "name": "Budget", "nameSource": "user", "exportsUpdated": true, )"
    R"("renamed": true, "message": "Renamed the meeting.", "exitCode": 0)";

TEST(RenamePrinted, ReadsTheOutcomeOnlyWithinOneMebibyteAndTheMessageAlways) {
    // A document padded to a given size with a member no one reads.
    const auto padded = [](std::size_t size) {
        std::string document = outcomeDocument + R"(, "padding": ")";
        // The 2 stands for the closing quote and brace, so the document comes out at exactly size
        // bytes. The size must leave room for those two after what is already written, or the
        // unsigned subtraction wraps.
        document += std::string(size - document.size() - 2, 'x') + "\"}";
        return document;
    };
    const struct {
        const char* name;
        std::string data;
        bool outcome;
        std::optional<std::string> message;
    } cases[] = {
        {"whole", outcomeDocument + "}", true, "Renamed the meeting."},
        {"at the limit", padded(RenamePrinted::maxOutcomeBytes), true, "Renamed the meeting."},
        {"one byte over", padded(RenamePrinted::maxOutcomeBytes + 1), false, "Renamed the meeting."},
        {"a field missing", R"({"status": "renamed", "message": "Renamed the meeting."})", false,
         "Renamed the meeting."},
        {"not JSON", "Renamed\n", false, std::nullopt},
        {"empty", "", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RenamePrinted printed(c.data);
        EXPECT_EQ(printed.outcome.has_value(), c.outcome);
        EXPECT_EQ(printed.printed.result, c.message);
        if (c.outcome) {
            EXPECT_EQ(printed.outcome->sessionID, "A1");
            EXPECT_EQ(printed.outcome->name, "Budget");
            EXPECT_TRUE(printed.outcome->renamed);
        }
    }
}

}  // namespace RenamePrintedTests
}  // namespace auren
