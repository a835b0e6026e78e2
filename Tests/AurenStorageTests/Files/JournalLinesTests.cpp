#include <gtest/gtest.h>

#include <string>

#include "AurenStorage/Files/JournalLines.hpp"

namespace auren {
namespace {

TEST(JournalLines, SplitKeepsCompleteLinesAndReportsATornTail) {
    using Split = JournalLines::Split;
    const struct {
        std::string data;
        Split expected;
    } cases[] = {
        {"", {{}, false}},
        {"\n\n", {{"", ""}, false}},
        {"abc", {{}, true}},
        {"abc\n", {{"abc"}, false}},
        {"line1\nline2", {{"line1"}, true}},
        {"a\n\nb\n", {{"a", "", "b"}, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(JournalLines::split(c.data), c.expected) << c.data;
}

}  // namespace
}  // namespace auren
