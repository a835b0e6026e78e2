#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenDesktop/Insertion/TextInsertion.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace TextInsertionTests {

TEST(TextInsertionTests, UnwrittenIsWhatFollowsAPrefixOnly) {
    struct Case {
        std::string text;
        std::string prefix;
        std::optional<std::string> rest;
    };
    const std::vector<Case> cases{
        {"hello world", "hello", " world"},
        {"hello world", "", "hello world"},
        {"hello", "hello", ""},
        {"hello", "hello world", std::nullopt},
        {"hello world", "help", std::nullopt},
        {"Grüße", "Gr\xc3", std::nullopt},
        {"cafe\xcc\x81 noir", "cafe", std::nullopt},
        {"Grüße, 42 €", "Grüße", ", 42 €"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.text + " after " + each.prefix);
        EXPECT_EQ(TextInsertion::unwritten(each.text, each.prefix), each.rest);
    }
}

TEST(TextInsertionTests, AFieldInsertRefusesControlCharactersAndNeverClaimsAWrite) {
    const TextInsertion insertion(DesktopAccess{.env = testsupport::testEnv(), .display = "", .clipboard = {}});
    const InsertionTarget target{.pid = 42, .window = 7, .selectionLocation = 0, .selectionLength = 0, .snapshot = ""};
    EXPECT_EQ(insertion.insert("one\ntwo", target),
              InsertionOutcome::needsCopy("Text contains a line break or control character; copy it explicitly."));
    const InsertionOutcome plain = insertion.insert("one two", target);
    EXPECT_FALSE(plain.written());
    EXPECT_EQ(plain.reason, "Focus, selection, or nearby text changed; copy the transcript explicitly.");
    EXPECT_FALSE(insertion.advance(target, "one two"));
    // Without a display nothing is secure input, and no field is captured.
    EXPECT_FALSE(insertion.isSecureInputActive());
    EXPECT_FALSE(insertion.currentFocus());
    EXPECT_THROW(insertion.captureTarget(), TextInsertionError);
}

}  // namespace TextInsertionTests
}  // namespace auren
