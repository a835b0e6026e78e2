/*
 * Compares the lines of TextTable::render with complete expected output, spaces included. A column
 * is as wide as its widest cell in header or rows, each line starts with two spaces, and two more
 * separate the columns. The first test covers the shapes a table can take, such as missing
 * headers, uneven rows and empty columns; the second measures one of those tables by its sizes.
 */
#include "AurenCLI/Console/TextTable.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace auren {
namespace TextTableTests {

using TextTable::Alignment;
using Rows = std::vector<std::vector<std::string>>;

TEST(TextTable, LinesOfEveryShapeOfTable) {
    // Short names keep the table of cases readable.
    constexpr Alignment L = Alignment::left;
    constexpr Alignment R = Alignment::right;
    struct Case {
        const char* name;
        // No header and an empty header differ: the first adds no line, the second adds an empty
        // one.
        std::optional<std::vector<std::string>> header;
        // Rows may differ in length; a short one ends early instead of being filled up.
        Rows rows;
        // May be shorter than the row; columns without an entry are aligned left.
        std::vector<Alignment> alignments;
        std::vector<std::string> lines;
    };
    // In the first case the number column is two wide because of "12", so "1" gets two spaces of
    // indent and one of padding. In the third, the widths are 2, 3 and 2, which puts 1 + 2 + 3 + 2
    // = 8 spaces between A and C. Where the middle column is empty everywhere, its separator goes
    // too and only 1 + 2 = 3 remain. Width counts characters as a reader sees them, so the thumb
    // with its skin tone, two code points, takes one place.
    const Case cases[] = {
        {"widths are the widest cells; padding in front when right, none left at the end",
         std::vector<std::string>{"#", "Name"},
         {{"1", "Ann"}, {"12", "Bo"}},
         {R, L},
         {"   #  Name", "   1  Ann", "  12  Bo"}},
        {"a column empty everywhere, its header included, takes no room",
         std::vector<std::string>{"A", "", "C"},
         {{"a", "", "c"}, {"aa", "", "cc"}},
         {L, R, L},
         {"  A   C", "  a   c", "  aa  cc"}},
        {"one filled cell brings the column back, padded in every row",
         std::vector<std::string>{"A", "", "C"},
         {{"a", "xyz", "c"}, {"aa", "", "cc"}},
         {L, R, L},
         {"  A        C", "  a   xyz  c", "  aa       cc"}},
        {"an empty last cell adds no spaces",
         std::nullopt,
         {{"a", "long"}, {"bb", ""}},
         {L, L},
         {"  a   long", "  bb"}},
        {"an empty last cell of a right-aligned column adds none either",
         std::nullopt,
         {{"a", "long"}, {"bb", ""}},
         {L, R},
         {"  a   long", "  bb"}},
        {"a combining accent belongs to its character",
         std::nullopt,
         {{"e\u0301", "x"}, {"ab", "y"}},
         {R, L},
         {"   e\u0301  x", "  ab  y"}},
        {"a wide character and an emoji count as one character each",
         std::nullopt,
         {{"\u6771", "|"}, {"\U0001F44D\U0001F3FD", "|"}, {"ab", "|"}},
         {L, L},
         {"  \u6771   |", "  \U0001F44D\U0001F3FD   |", "  ab  |"}},
        {"columns beyond the alignments are aligned left",
         std::nullopt,
         {{"1", "a", "b"}, {"22", "cc", "dd"}},
         {R},
         {"   1  a   b", "  22  cc  dd"}},
        {"no alignments at all: every column left",
         std::nullopt,
         {{"1", "a"}, {"22", "cc"}},
         {},
         {"  1   a", "  22  cc"}},
        {"a header shorter than a row makes only its own cells",
         std::vector<std::string>{"A"},
         {{"a", "b", "c"}, {"aa", "bb"}},
         {L, R, L},
         {"  A", "  a    b  c", "  aa  bb"}},
        {"a shorter row ends early",
         std::nullopt,
         {{"a", "b", "c"}, {"aa"}},
         {R, R, R},
         {"   a  b  c", "  aa"}},
        {"a row of empty cells is an empty line",
         std::vector<std::string>{"A", "B"},
         {{"", ""}, {"a", "b"}},
         {R, R},
         {"  A  B", "", "  a  b"}},
        {"an empty row is an empty line", std::nullopt, {{"a"}, {}}, {L}, {"  a", ""}},
        {"a table of nothing but empty cells is empty lines",
         std::nullopt,
         {{"", ""}, {""}},
         {L, L},
         {"", ""}},
        {"trailing spaces of the text itself go too", std::nullopt, {{"a  ", "b "}}, {L, L}, {"  a    b"}},
        {"no header and no rows give no lines", std::nullopt, {}, {L}, {}},
        {"an empty header alone is one empty line", std::vector<std::string>{}, {}, {L}, {""}},
        {"a header alone is one line", std::vector<std::string>{"ID", "Name"}, {}, {R, L}, {"  ID  Name"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextTable::render(c.header, c.rows, c.alignments), c.lines) << c.name;
    }
}

TEST(TextTable, TheFirstCaseIsTwoAndFourWideWithNoLineEndingInASpace) {
    const auto lines = TextTable::render(std::vector<std::string>{"#", "Name"}, {{"1", "Ann"}, {"12", "Bo"}},
                                         {Alignment::right, Alignment::left});
    // The lines are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_TRUE(line.starts_with("  ")) << line;
        EXPECT_FALSE(line.ends_with(" ")) << line;
    }
    // Two spaces, the first column two wide, two spaces, the second four wide:
    // the last row's cell of two characters is two shorter than its padding.
    EXPECT_EQ(lines[0].size(), 2u + 2u + 2u + 4u);
    // "Bo" is two characters shorter than "Name" and gets no padding after it: 8 against 10.
    EXPECT_EQ(lines[2].size(), lines[0].size() - 2u);
}

}  // namespace TextTableTests
}  // namespace auren
