#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AurenDesktop/Selection/SelectedText.hpp"
#include "AurenDesktop/Selection/SelectedTextError.hpp"
#include "DesktopClients.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SelectedTextTests {

using desktoptests::ClientWindow;
using desktoptests::SelectionOwner;

DesktopAccess selectionAccess() {
    return DesktopAccess{.env = testsupport::testEnv(), .display = desktoptests::fixtureDisplay(), .clipboard = {}};
}

// The error SelectedText::read throws; none when it reads a text.
std::optional<SelectedTextError> readFailure() {
    try {
        SelectedText::read(selectionAccess());
    } catch (const SelectedTextError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(SelectedTextTests, ThePrimarySelectionIsReadTrimmedWithTheFrontmostName) {
    ClientWindow editor("Alpha", 5001);
    SelectionOwner owner("PRIMARY", "  hello \n ");
    const SelectedText selected = SelectedText::read(selectionAccess());
    EXPECT_EQ(selected.text, "hello");
    EXPECT_EQ(selected.app, "Alpha");
}

TEST(SelectedTextTests, NoOwnerOrOnlyWhiteSpaceIsNoSelection) {
    ClientWindow editor("Alpha", 5001);
    const std::string message =
        "No selected text found in Alpha. Select some text, then press the shortcut again; some apps do not share "
        "their selection.";
    std::optional<SelectedTextError> failure = readFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), SelectedTextError::Kind::noSelection);
    EXPECT_STREQ(failure->what(), message.c_str());
    SelectionOwner owner("PRIMARY", " \t\n\xc2\xa0");
    failure = readFailure();
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), message.c_str());
    EXPECT_STREQ(SelectedTextError::noSelection(std::nullopt).what(),
                 "No selected text found. Select some text, then press the shortcut again; some apps do not share "
                 "their selection.");
}

TEST(SelectedTextTests, AKeyboardGrabKeepsTheSelectionUnread) {
    ClientWindow prompt("Pinentry", 4444);
    SelectionOwner owner("PRIMARY", "secret");
    ASSERT_TRUE(prompt.grabKeyboard());
    std::optional<SelectedTextError> failure = readFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), SelectedTextError::Kind::secureInput);
    EXPECT_STREQ(failure->what(), "A password field or secure input is active, so the selection is not read.");
    prompt.ungrabKeyboard();
    EXPECT_EQ(SelectedText::read(selectionAccess()).text, "secret");
}

TEST(SelectedTextTests, NoDisplayCannotRead) {
    EXPECT_THROW(SelectedText::read(DesktopAccess{.env = testsupport::testEnv(), .display = "", .clipboard = {}}),
                 SelectedTextError);
}

TEST(SelectedTextTests, TrimmingTakesUnicodeSpacesAndLineBreaksFromBothEnds) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const std::vector<Case> cases{
        {"  hello  ", "hello"},
        {"\xe2\x80\x83\r\nGrüße\xe3\x80\x80", "Grüße"},
        {"a b", "a b"},
        {" \t ", ""},
        {" \xff ", "\xff"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(SelectedText::trimmed(each.text), each.trimmed);
    }
}

}  // namespace SelectedTextTests
}  // namespace auren
