/*
 * Covers text that is still being dictated: how much of it can be shown before the end settles,
 * and whether it holds a word that hints at code at all. A separate suite checks which application
 * names and identifiers count as terminals. The tests are independent, and each passes plain
 * strings straight to the function it checks.
 */
#include <gtest/gtest.h>

#include <string>

#include "AurenCore/Language/SpokenCodeGrowingText.hpp"
#include "AurenCore/Language/SpokenCodeTerminals.hpp"

namespace auren {
namespace SpokenCodeGrowingTextTests {

// The held-back tail can reach past the symbol to the content word before it, so "Let us open
// slash" shows "Let us". A full stop or a closing function word leaves nothing to withhold. The
// run has a limit: three words after "slash" are still held back whole, but a fourth releases all
// except itself.
TEST(SpokenCodeGrowingText, HoldsBackWhatMayStillBecomeCode) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"Let us open slash", "Let us"},
        {"the path is slash usr slash", "the path is"},
        {"done.", "done."},
        {"Hello world", "Hello"},
        {"Hello the", "Hello the"},
        {"call J O", "call"},
        {"go forward", "go"},  // "forward" begins the phrase "forward slash"
        {"slash alpha beta gamma", ""},
        {"slash alpha beta gamma delta", "slash alpha beta gamma"},
        {"", ""},
        {"the U.S.", "the U.S."},  // a kept initialism ends no clause, and "us" is no content word
        {"Done. slash", "Done."},
        {"open jay kay", "open"},
        {"\nslash", "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(SpokenCode::withholdingTrailingRun(c.text, "en"), c.shown) << c.text;
}

// Words common in prose, such as "period" and "colon", do not count, and neither does "forward"
// without "slash". The language matters: "tiret" means nothing in English.
TEST(SpokenCodeGrowingText, MayContainCodeOnlyWithAStrongWord) {
    EXPECT_FALSE(SpokenCode::mayContainCode("the period and the colon", "en"));
    EXPECT_TRUE(SpokenCode::mayContainCode("user underscore id", "en"));
    EXPECT_TRUE(SpokenCode::mayContainCode("dot-com", "en"));
    EXPECT_TRUE(SpokenCode::mayContainCode("Forward Slash", "en"));
    EXPECT_FALSE(SpokenCode::mayContainCode("forward, going", "en"));
    EXPECT_TRUE(SpokenCode::mayContainCode("barre oblique invers\u00e9e", "fr"));
    EXPECT_FALSE(SpokenCode::mayContainCode("tiret", "en"));
    EXPECT_FALSE(SpokenCode::mayContainCode("", std::nullopt));
}

TEST(SpokenCodeTerminals, KnowsTerminalsByNameOrIdentifier) {
    for (const char* name : {"Ghostty", "iTerm2", "com.apple.Terminal", "Screen Sharing", "gnome-terminal-server",
                             "org.gnome.Console", "org.gnome.Console.desktop", "konsole", "XTerm", "kitty", "foot",
                             "org.wezfurlong.wezterm", "com.mitchellh.ghostty", "urxvt", "tilix"}) {
        EXPECT_TRUE(SpokenCode::isTerminal(name)) << name;
    }
    EXPECT_FALSE(SpokenCode::isTerminal(std::nullopt));
    EXPECT_FALSE(SpokenCode::isTerminal("Xcode"));
    EXPECT_FALSE(SpokenCode::isTerminal("org.gnome.TextEditor"));
    EXPECT_FALSE(SpokenCode::isTerminal(""));
}

}  // namespace SpokenCodeGrowingTextTests
}  // namespace auren
