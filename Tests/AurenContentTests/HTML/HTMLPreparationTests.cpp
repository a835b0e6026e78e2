/*
 * The rewriting that a page undergoes before it is parsed is compared string by string, and the
 * tag scanner is tested on its own. Elements the parser does not know become div or span, with the
 * original name kept in a long attribute where later steps still need it. The scanner works by
 * cursor: tagName comes first, then attribute is called until it returns nothing. The last test
 * pins the name sets that decide which of these rewrites applies.
 */
#include "AurenContent/HTML/HTMLPreparation.hpp"

#include <gtest/gtest.h>

#include "AurenContent/HTML/HTMLNames.hpp"
#include "AurenContent/HTML/TagScanner.hpp"

namespace auren {
namespace HTMLPreparationTests {

using namespace HTMLReader;

constexpr std::string_view nameAttribute = "data-auren-element-name-kept-by-the-preparation";  // 47 bytes

// For "section" this is the attribute text that stands directly after the replacement's tag name,
// ahead of the element's own attributes.
std::string named(const std::string& element) { return std::string(nameAttribute) + "=\"" + element + "\""; }

TEST(HTMLPreparation, TagsAreRewrittenIntoWhatTheParserKnows) {
    // prepared receives the name as an argument, so this check ties the constant to its stated
    // length before the cases rely on it.
    ASSERT_EQ(nameAttribute.size(), 47u);
    // HTML ignores the slash in "<div/>", so it is dropped and the div stays open, while inside
    // svg it does close the element and an end tag is written. A void element turned into a span
    // needs an end tag as well, or it would swallow what follows. Text that must not be read as
    // markup, as in textarea or noembed, has its "<" escaped; script is left alone. Unclosed
    // comments and tags pass through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {R"(<section class="intro">Hi</section>)", "<div " + named("section") + R"( class="intro">Hi</div>)"},
        {"<mark>x</mark>", "<span " + named("mark") + ">x</span>"},
        {"<DIV Class=x>a</DIV>", "<DIV Class=x>a</DIV>"},
        {"<br/><img src=a.png />", "<br/><img src=a.png />"},
        {"<div/>x", "<div>x"},
        {"<section/>x", "<div " + named("section") + ">x"},
        {"<source src=a>", "<span " + named("source") + " src=a></span>"},
        {"<a href=/x/>y</a>", "<a href=/x/>y</a>"},
        {R"(<svg><path d="M0 0"/><title>t</title></svg>)",
         "<span " + named("svg") + R"(><span d="M0 0"></span><span>t</span></span>)"},
        {"<template><br><div/>x</template>", "<div " + named("template") + "><span></span><span>x</div>"},
        {R"(<script>if (a<b) x="</p>";</script>)", R"(<script>if (a<b) x="</p>";</script>)"},
        {"<textarea><b>x</b></textarea>", "<textarea>&lt;b>x&lt;/b></textarea>"},
        {"<noembed><b>x</b></noembed>", "<span " + named("noembed") + ">&lt;b>x&lt;/b></span>"},
        {"<!-- a --!>b", "<!-- a -->b"},
        {"<!-->b", "<!---->b"},
        {"a<!-- never closed <p>", "a<!-- never closed <p>"},
        {"<plaintext><p>Hi</p>", "<plaintext>&lt;p>Hi&lt;/p></plaintext>"},
        {"<template><plaintext><p>", "<div " + named("template") + "><span>&lt;p></span>"},
        {"<caf\xC3\xA9-x>y</caf\xC3\xA9-x>", "<span>y</span>"},
        {R"(<p title="a>b">c</p>)", R"(<p title="a>b">c</p>)"},
        {"<!DOCTYPE html><?xml x?>a < b", "<!DOCTYPE html><?xml x?>a < b"},
        {"<p class=\"never closed", "<p class=\"never closed"},
        {"<main></x-end></main>", "<div " + named("main") + "></span></div>"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(prepared(input, nameAttribute), expected) << input;
}

TEST(HTMLPreparation, TheScannerReadsNamesAttributesAndEndTagsAsThePrescanDoes) {
    const std::string page = R"(<Meta CHARSET = 'utf-8' x=1 y z=">" /><b)";
    TagScanner scanner(page);
    const auto tag = scanner.tagName();
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->name, "meta");
    EXPECT_FALSE(tag->closing);
    std::vector<std::pair<std::string, std::string>> found;
    std::vector<bool> unquoted;
    // The attributes are positions in the page, not copies, so the names keep their case, unlike
    // the tag name, which comes back in lower case.
    while (const auto attribute = scanner.attribute()) {
        found.emplace_back(page.substr(attribute->nameStart, attribute->nameEnd - attribute->nameStart),
                           page.substr(attribute->valueStart, attribute->valueEnd - attribute->valueStart));
        unquoted.push_back(attribute->unquoted);
    }
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                         {"CHARSET", "utf-8"}, {"x", "1"}, {"y", ""}, {"z", ">"}}));
    // Only x=1 is unquoted; y, which has no value at all, does not count as such.
    EXPECT_EQ(unquoted, (std::vector<bool>{false, true, false, false}));
    // The cursor stops on the ">" and not behind it, and the slash before it has been skipped.
    EXPECT_EQ(page[scanner.cursor()], '>');

    TagScanner closing("</P >");
    const auto end = closing.tagName();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->name, "p");
    EXPECT_TRUE(end->closing);
    // A name must begin with a letter directly after "<" or "</". When there is none, the cursor
    // stays where it was, so the caller can treat the "<" as text.
    for (const std::string notATag : {"<", "< p>", "<1>", "</>", "<!x>"}) {
        TagScanner none(notATag);
        EXPECT_FALSE(none.tagName()) << notATag;
        EXPECT_EQ(none.cursor(), 0u) << notATag;
    }
    const TagScanner ends("x</SCRIPT>y</script</scriptx>");
    // The second argument is the offset of the "<". In this text the three candidates start at 1,
    // 11 and 19, and offset 0 is the letter "x".
    EXPECT_TRUE(ends.endTag("script", 1));
    EXPECT_FALSE(ends.endTag("script", 11));  // "<" follows the name
    EXPECT_FALSE(ends.endTag("script", 19));  // so does "x"
    EXPECT_FALSE(ends.endTag("script", 0));
    const TagScanner atEnd("</style");
    // The end of the input may follow the name in place of a space, a slash or ">".
    EXPECT_TRUE(atEnd.endTag("style", 0));
    EXPECT_FALSE(TagScanner("</sty").endTag("style", 0));
}

TEST(HTMLPreparation, TheNameSetsHoldWhatThePreparationSortsBy) {
    // The sizes catch a name added or removed by accident; a deliberate change to a set has to
    // update its number here.
    EXPECT_EQ(knownToParser().size(), 112u);
    EXPECT_EQ(blockReplaced().size(), 15u);
    EXPECT_EQ(voidElements().size(), 13u);
    EXPECT_EQ(rawText().size(), 8u);
    // Being absent here is what gets these three rewritten, as the source and noembed cases above
    // show.
    for (const char* name : {"noembed", "source", "track"}) EXPECT_FALSE(knownToParser().contains(name)) << name;
    // The contents of noscript are therefore scanned as markup, not escaped as text.
    EXPECT_FALSE(rawText().contains("noscript"));
}

}  // namespace HTMLPreparationTests
}  // namespace auren
