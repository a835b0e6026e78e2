/*
 * The question behind these tests is whether an element's own style attribute hides it, asked
 * through Walker::hidesElement. The later tests take the steps apart: splitting into declarations,
 * stripping comments, resolving escapes and judging display values. Custom properties get the most
 * attention, since references can be missing, circular, deeply chained or built to grow
 * enormously.
 */
#include "AurenContent/HTML/InlineStyle.hpp"

#include <gtest/gtest.h>

#include "AurenContent/HTML/HTMLWalker.hpp"

namespace auren {
namespace InlineStyleTests {

using HTMLReader::InlineStyle;
using HTMLReader::Walker;

// --p1:var(--p2); ... --p<last - 1>:var(--p<last>); --p<last>:none; display:var(--p1)
std::string chainTo(int last) {
    // chainTo(3) gives "--p1:var(--p2);--p2:var(--p3);--p3:none;display:var(--p1)", so the answer
    // is reached only by following every link.
    std::string style;
    for (int index = 1; index < last; ++index)
        style += "--p" + std::to_string(index) + ":var(--p" + std::to_string(index + 1) + ");";
    return style + "--p" + std::to_string(last) + ":none;display:var(--p1)";
}

TEST(InlineStyle, AnElementIsHiddenExactlyWhenItsOwnStyleMakesItsDisplayNone) {
    // An invalid value such as foo is dropped, so the earlier none stands, and an important
    // declaration beats a later ordinary one. Custom names respect case: --D is not --d. A
    // property set to initial or caught in a cycle has no value, so the fallback applies; one that
    // the style never sets does not count as hidden even with a none fallback. The two chains mark
    // the depth limit: 31 properties are followed, 32 are given up as not hidden.
    const std::pair<std::string, bool> cases[] = {
        {"display:none", true},
        {"DISPLAY : NONE", true},
        {"display: none !important", true},
        {"display:\\6e one", true},
        {"display:none;display:foo", true},
        {"display:none;display:block", false},
        {"display:none !important;display:block", true},
        {"display:block !important;display:none !important", true},
        {"display:\"none\"", false},
        {"display: none block", false},
        {"display:/*x*/none", true},
        {"display:none/* unclosed", true},
        {"visibility:hidden", false},
        {"content:\"a;b\";display:none", true},
        {"background:url(a;b);display:none", true},
        {"di\\73 play:none", true},
        {"display:none\\21 important", false},
        {"display : none ! IMPORTANT ; display: inline", true},
        {"display\u00A0:none", true},
        {"", false},
        {";;display:;", false},
        // Custom properties.
        {"--d:none;display:var(--d)", true},
        {"--d:none;display:var(--D)", false},
        {"display:var(--x, none)", false},
        {"--x:initial;display:var(--x, none)", true},
        {"--x:initial;display:var(--x)", false},
        {"--a:var(--b);--b:var(--a);display:var(--a, none)", true},
        {"--a:var(--b);--b:var(--a);display:var(--a)", false},
        {"display:var(foo)", false},
        {"--d:NONE;display:VAR( --d )", true},
        {"--d:none !important;--d:block;display:var(--d)", true},
        {"--d:block;display:var(--d, none)", false},
        {"--e:var(--d);--d:none;display:var(--e)", true},
        {"--d:x;display:var(--d)", false},
        {chainTo(31), true},
        {chainTo(32), false},
    };
    for (const auto& [style, hidden] : cases) EXPECT_EQ(Walker::hidesElement(style), hidden) << style;
}

TEST(InlineStyle, ReferencesThatDoubleTheirTextAtEveryLevelAreAnsweredAtOnce) {
    // Each level names the next twice: replaced in full, the value would be
    // 2^31 copies of "none".
    std::string doubling;
    // The first level reads "--p1:var(--p2) var(--p2);", and each further one doubles the text
    // again, so an answer must come without building the full value.
    for (int index = 1; index < 31; ++index)
        doubling += "--p" + std::to_string(index) + ":var(--p" + std::to_string(index + 1) + ") var(--p" +
                    std::to_string(index + 1) + ");";
    doubling += "--p31:none;display:var(--p1)";
    // Several keywords none in a row are not a display value, so the declaration is invalid and
    // hides nothing.
    EXPECT_FALSE(Walker::hidesElement(doubling));
    // Many paths through the same properties, each distinct.
    std::string paths;
    // Each --a names three properties that all lead to the next --a. Fifteen such levels make
    // 3^15, about 14 million, different ways to the end, so results have to be reused or the work
    // cut short.
    for (int index = 1; index < 16; ++index) {
        const std::string next = std::to_string(index + 1);
        paths += "--a" + std::to_string(index) + ":var(--b" + std::to_string(index) + ") var(--c" +
                 std::to_string(index) + ") var(--d" + std::to_string(index) + ");";
        for (const char* via : {"--b", "--c", "--d"}) paths += via + std::to_string(index) + ":var(--a" + next + ");";
    }
    paths += "--a16:none;display:var(--a1)";
    EXPECT_FALSE(Walker::hidesElement(paths));
}

TEST(InlineStyle, DeclarationsSplitOutsideStringsAndBracketsAndKeepACustomNamesCase) {
    // "--Mine: a;b" ends at the semicolon, and the leftover "b" has no colon and is dropped. The
    // last three parts are dropped too: one has no value, one no name, and one a name with a space
    // in it. Property names are lowered, but custom names and values keep their case.
    const InlineStyle style("COLOR : Red ; --Mine: a;b ; content:'x;y' ; grid-area: [a;b] ; x: !important; :v; a b:c");
    const std::vector<InlineStyle::Declaration> expected{
        {"color", "Red", false}, {"--Mine", "a", false}, {"content", "'x;y'", false}, {"grid-area", "[a;b]", false},
    };
    EXPECT_EQ(style.declarations(), expected);
    // The semicolon inside the open string does not split. The line end closes that string, so the
    // next semicolon does.
    EXPECT_EQ(InlineStyle::split("a;\"b;\nc;d"), (std::vector<std::string>{"a", "\"b;\nc", "d"}));
    EXPECT_EQ(InlineStyle::strippingComments("a/*x*/b'/*'c\\/*d"), "a b'/*'c\\/*d");
}

TEST(InlineStyle, EscapesAreResolvedAsCSSReadsThem) {
    // One space, tab or line end after the hex digits belongs to the escape and is removed, with
    // CR LF taken as one. Zero, surrogates and numbers above 10FFFF give U+FFFD. A backslash
    // before a line end or at the very end escapes nothing and stays.
    const std::pair<std::string, std::string> cases[] = {
        {"\\6e one", "none"},
        {"\\6E\tx", "nx"},
        {"\\6e\r\nx", "nx"},
        {"\\0", "\xEF\xBF\xBD"},
        {"\\D800", "\xEF\xBF\xBD"},
        {"\\110000", "\xEF\xBF\xBD"},
        {"\\1F600x", "\xF0\x9F\x98\x80x"},
        {"\\1234567", "\xEF\xBF\xBD" "7"},  // six digits at most: 0x123456 is out of range
        {"a\\:b", "a:b"},
        {"a\\\nb", "a\\\nb"},
        {"end\\", "end\\"},
        {"\\\xC3\xA9", "\xC3\xA9"},
        {"plain", "plain"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(InlineStyle::unescaped(input), expected) << input;
}

TEST(InlineStyle, DisplayValuesAreTheKeywordsAndCombinationsCSSAllows) {
    // A combination takes at most one outer keyword (block or inline) and one inner one, in any
    // order. List-item goes with flow or flow-root but not with grid, and none must stand alone.
    const std::pair<std::string, bool> cases[] = {
        {"none", true},        {"block flex", true},       {"inline list-item", true},
        {"list-item flow-root block", true}, {"INLINE-FLEX", true}, {"-webkit-box", true},
        {"block inline", false}, {"none block", false},    {"list-item grid", false},
        {"block block", false}, {"", false},               {"block flow list-item inline", false},
        {"foo", false},        {"flex", true},             {"list-item", true},
    };
    for (const auto& [value, valid] : cases) EXPECT_EQ(InlineStyle::isDisplayValue(value), valid) << value;
}

}  // namespace InlineStyleTests
}  // namespace auren
