/*
 * Runs the article extraction's JavaScript inside real off-screen web pages and checks what it
 * answers. A test builds an HTML text, loads it into a fresh page, and runs either the whole
 * extraction script or a short body placed after the script's own functions. The answer comes back
 * as text and is decoded as a payload or parsed as JSON. Script and checks share the GUI thread,
 * so a helper has to keep processing events until the script has finished before it reads the
 * result. Some tests replace one page function before the main body runs, to force a failure or to
 * compare the answers with and without it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "AurenContent/Web/WebArticle.hpp"
#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenContent/WebPages/WebArticleExtractor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "OffscreenPage.hpp"

namespace auren {
namespace ArticleScriptTests {

using namespace std::chrono_literals;
using RawBlock = WebArticleExtractor::RawBlock;

// The answer of `script` in a page of `html` (a failed run fails the test).
std::string answerOf(const QString& html, const std::string& script) {
    // Declared first and so destroyed last: the run below is handed a bare pointer to this page,
    // which has to stay valid until the answer has been taken.
    OffscreenPage fixture(html);
    const auto main = std::make_shared<QtMainExecutor>();
    const auto running = launch(main, WebArticleExtractor::run(script, fixture.page.get(), 60s, TaskTimer::live()));
    // The script's answer arrives through this thread's event loop, so blocking here would keep it
    // from ever coming. The result is read only once the task has finished.
    processEventsUntil([&] { return running.isFinished(); });
    return running.get();
}

// The whole extraction script's answer.
WebArticleExtractor::Payload extracted(const QString& html) {
    return WebArticleExtractor::decodePayload(answerOf(html, WebArticleExtractor::extractionScript()));
}

// `body` run after Readability, the prelude and the page functions; it
// returns a JSON text, parsed here.
nlohmann::json withFunctions(const QString& html, const std::string& body) {
    // The order matters: the library and the functions are defined first, so the body can call
    // them, and a body that assigns to one of them replaces it. The newlines keep a line comment
    // at the end of one piece from swallowing the start of the next. The body has to return text,
    // hence the JSON.stringify in the callers.
    const std::string script = WebArticleExtractor::readabilitySource() + "\n" + WebArticleExtractor::spokenPredicate() +
                               "\n" + WebArticleExtractor::pageFunctions() + "\n" + body;
    return nlohmann::json::parse(answerOf(html, script));
}

// The blocks of the page's body as aurenArticleBlocks cuts them.
std::vector<RawBlock> blocksOf(const QString& body) {
    // The body is wrapped in a bare document without a title, and the cutting function is called
    // directly, so Readability's choice of article has no part in these results.
    const nlohmann::json blocks =
        withFunctions("<!doctype html><html><body>" + body + "</body></html>",
                      "return JSON.stringify(aurenArticleBlocks(document.body));");
    std::vector<RawBlock> result;
    // at() throws when a key is missing, so a block of another shape fails the test instead of
    // turning into an empty one.
    for (const auto& block : blocks) result.push_back({block.at("level").get<std::int64_t>(), block.at("text").get<std::string>()});
    return result;
}

// A paragraph long enough for Readability to count it as article text.
QString paragraph(const QString& topic) {
    // The topic ends up in the words "The <topic> passage" of all four sentences, and the tests
    // search for those words to tell which paragraph survived.
    QString text = QStringLiteral("<p>");
    for (int i = 1; i <= 4; ++i) {
        // Chained arg() calls fill the lowest numbered marker still left: the topic goes into %1,
        // then the sentence number into %2.
        text += QStringLiteral("The %1 passage goes on with sentence number %2, which tells the reader a little more "
                               "about the subject, with commas, clauses and enough words to look like prose. ")
                    .arg(topic)
                    .arg(i);
    }
    return text + QStringLiteral("</p>");
}

QString articlePage(const QString& body, const QString& head = {}) {
    // The title is the same for all pages built here. The heading tests depend on it: a heading
    // reading "The Long Story" counts as a repetition of the title. The extra head markup goes in
    // after the title.
    return QStringLiteral("<!doctype html><html lang=\"en\"><head><title>The Long Story</title>") + head +
           QStringLiteral("</head><body>") + body + QStringLiteral("</body></html>");
}

bool mentions(const WebArticleExtractor::Payload& payload, const std::string& text) {
    // A payload without blocks mentions nothing, so a check that some text is absent would hold
    // for it too. The tests therefore pair such checks with one for text that has to be present.
    if (!payload.blocks) return false;
    for (const RawBlock& block : *payload.blocks) {
        if (block.text.find(text) != std::string::npos) return true;
    }
    return false;
}

// A heading that says just "References" goes together with the list under it, while one that
// merely begins with such a word stays.
TEST(ArticleScriptBackMatter, DropsReferenceSectionsButNotLookAlikes) {
    const auto references = extracted(articlePage(
        "<article><h1>The Long Story</h1>" + paragraph("first") + paragraph("second") + paragraph("third") +
        "<h2>References</h2><ul><li>Smith, J. A source of facts. 2001.</li><li>Doe, J. Another source. 2003.</li></ul>"
        "</article>"));
    ASSERT_TRUE(references.found);
    EXPECT_TRUE(mentions(references, "third passage"));
    EXPECT_FALSE(mentions(references, "A source of facts"));
    EXPECT_FALSE(mentions(references, "References"));

    // Two headings containing "Notes" in one article: "Notes on travel" is ordinary prose and
    // stays with its paragraph, while "2. Notes [edit]" counts as plain "Notes", its number and
    // bracketed edit link notwithstanding, and goes with its list.
    const auto notes = extracted(articlePage(
        "<article>" + paragraph("first") + paragraph("second") +
        "<h2>Notes on travel</h2>" + paragraph("travel") +
        "<h2>2. Notes <span>[<a href=\"#edit\">edit</a>]</span></h2><ol><li>A note that explains a detail of the "
        "story at some length.</li></ol></article>"));
    ASSERT_TRUE(notes.found);
    EXPECT_TRUE(mentions(notes, "Notes on travel"));
    EXPECT_TRUE(mentions(notes, "travel passage"));
    EXPECT_FALSE(mentions(notes, "A note that explains"));
}

// How far a removal reaches. The "Notes" part inside the aside ends with the aside, so the
// paragraph after it stays, and the "References" part does not run on into the heading that
// follows its section.
TEST(ArticleScriptBackMatter, ClearsOnlyItsPartAndTheWrappersLeftEmpty) {
    // The function changes the document it is given, so it gets a clone. The answer reports the
    // clone's remaining text, which wrappers are still in it, and whether the live page still has
    // the removed note.
    const nlohmann::json left = withFunctions(
        articlePage("<article><p id=\"a\">Article text.</p>"
                    "<aside id=\"side\"><p>Aside intro.</p><h3>Notes</h3><p>Aside note.</p></aside>"
                    "<p id=\"after\">After the aside.</p></article>"
                    "<section id=\"s2\"><h4>\u00B6</h4><div id=\"w2\"><h2>See also</h2><ul><li>Elsewhere.</li></ul>"
                    "</div></section>"
                    "<section id=\"s1\"><div id=\"w1\"><h2>References</h2><ol><li>Source.</li></ol></div></section>"
                    "<h2 id=\"next\">Next part</h2><p>Next text.</p>"),
        "const page = document.cloneNode(true);\n"
        "aurenDropBackMatter(page);\n"
        "const has = (selector) => page.querySelector(selector) !== null;\n"
        "return JSON.stringify({text: page.body.textContent, s1: has('#s1'), w1: has('#w1'), s2: has('#s2'),\n"
        "  w2: has('#w2'), next: has('#next'), live: document.body.textContent.includes('Aside note.')});");
    // The text is printed with each failed search below, since a bare position would not show what
    // was left in the page.
    const std::string text = left.at("text").get<std::string>();
    EXPECT_NE(text.find("Aside intro."), std::string::npos) << text;
    EXPECT_EQ(text.find("Aside note."), std::string::npos) << text;
    EXPECT_NE(text.find("After the aside."), std::string::npos) << text;
    EXPECT_EQ(text.find("Source."), std::string::npos) << text;
    EXPECT_EQ(text.find("Elsewhere."), std::string::npos) << text;
    EXPECT_NE(text.find("Next text."), std::string::npos) << text;
    EXPECT_FALSE(left.at("w1").get<bool>());
    EXPECT_FALSE(left.at("s1").get<bool>());  // left without spoken text
    // The inner wrapper held nothing but the "See also" part, so it goes even though the section
    // around it stays.
    EXPECT_FALSE(left.at("w2").get<bool>());
    EXPECT_TRUE(left.at("s2").get<bool>());  // still holds a heading
    EXPECT_TRUE(left.at("next").get<bool>());
    EXPECT_TRUE(left.at("live").get<bool>());  // the live page is untouched
}

TEST(ArticleScriptBlocks, LeavesOutMarksHiddenTextAndNonProse) {
    // A superscript made up of bracketed numbers is dropped, also when it holds several with
    // commas and spaces, and the full stop closes up to the word before it. A superscript with
    // ordinary text is kept and joined without a space, giving "Termnote".
    EXPECT_EQ(blocksOf("<p>Fact<sup>[1]</sup> and more<sup> [2], [3] </sup>.</p><p>Term<sup>note</sup></p>"),
              (std::vector<RawBlock>{{0, "Fact and more."}, {0, "Termnote"}}));
    // A closed details element yields its summary alone; an open one yields its content as well.
    EXPECT_EQ(blocksOf("<details><summary>Shown</summary><p>Hidden</p></details>"
                       "<details open><summary>Open</summary><p>Seen</p></details>"),
              (std::vector<RawBlock>{{0, "Shown"}, {0, "Open"}, {0, "Seen"}}));
    // The table is left out but still cuts its paragraph in two, "Before" and "after". The figure
    // with its caption and the preformatted code leave nothing. A div inside the h2 becomes a
    // block of its own that keeps level 2, and a line break splits loose text into two blocks of
    // level 0.
    EXPECT_EQ(blocksOf("<p>Before <table><tr><td>Cell</td></tr></table> after</p>"
                       "<figure><img src=\"x.png\"><figcaption>Caption</figcaption></figure>"
                       "<pre>code()</pre><h2>Head <div>inner</div></h2>text <br> line"),
              (std::vector<RawBlock>{{0, "Before"}, {0, "after"}, {2, "Head"}, {2, "inner"}, {0, "text"}, {0, "line"}}));
}

TEST(ArticleScriptRefresh, TakesTheShortestLeadingNumber) {
    // Four documents, four answers. "5" beside "0.5; url=..." gives 0.5, and the second one counts
    // although its attribute is written " Refresh ". Content without a leading number gives null.
    // ".25" is read as 0.25, while the meta element that merely has the name "refresh" is ignored,
    // or the answer would be 0. A page without any refresh gives null.
    const nlohmann::json delays = withFunctions(
        articlePage("<p>Text.</p>"),
        "const parse = (html) => new DOMParser().parseFromString(html, 'text/html');\n"
        "return JSON.stringify([\n"
        "  aurenRefreshDelay(parse('<meta http-equiv=\"refresh\" content=\"5\">"
        "<meta http-equiv=\" Refresh \" content=\"0.5; url=https://example.org/\">')),\n"
        "  aurenRefreshDelay(parse('<meta http-equiv=\"refresh\" content=\"url=https://example.org/\">')),\n"
        "  aurenRefreshDelay(parse('<meta http-equiv=\"refresh\" content=\".25\"><meta name=\"refresh\" content=\"0\">')),\n"
        "  aurenRefreshDelay(document)]);");
    EXPECT_EQ(delays, nlohmann::json::parse("[0.5, null, 0.25, null]"));
}

TEST(ArticleScriptAnswers, SaysWhyNothingWasFound) {
    // A page without text is a result and not an error: the title and address are still reported,
    // and the error stays unset.
    const auto empty = extracted(QStringLiteral("<!doctype html><html><head><title>Nothing here</title></head>"
                                                "<body></body></html>"));
    EXPECT_FALSE(empty.found);
    EXPECT_EQ(empty.title, "Nothing here");
    EXPECT_EQ(empty.url, "https://fixture.test/");
    EXPECT_EQ(empty.error, std::nullopt);

    // This is the script put together by hand, so that Readability can be replaced after its
    // definition and before the main body calls it. The thrown error has to come back inside the
    // payload, as its type and message, and not as a failed run.
    const std::string failing = WebArticleExtractor::readabilitySource() + "\n" +
                                WebArticleExtractor::spokenPredicate() + "\n" + WebArticleExtractor::pageFunctions() +
                                "\nReadability = function () { throw new TypeError('no reader'); };\n" +
                                WebArticleExtractor::mainBody();
    const auto failed = WebArticleExtractor::decodePayload(answerOf(articlePage(paragraph("first")), failing));
    EXPECT_FALSE(failed.found);
    EXPECT_EQ(failed.error, "TypeError: no reader");
    EXPECT_EQ(failed.url, "https://fixture.test/");
}

// Cleaning a text and deciding whether it is worth speaking exist twice, in the page's JavaScript
// and in the host's C++. Both get the same texts here and have to agree, so a change to one side
// needs the same change on the other.
TEST(ArticleScriptSanitized, AgreesWithTheHost) {
    // Texts on which two languages easily differ: zero-width characters, Unicode spaces and line
    // separators, control characters, noncharacters, an emoji with its variation selector, the
    // empty text, and marks in brackets, one of them with more digits than a 64-bit integer can
    // hold.
    const std::vector<std::string> texts = {
        "  a\u200B b\t\n c  ", "a\u200Bb", "\uFEFF\u200D", "x\u0085y\u00A0z", "\u2028 lead", "tail \u3000",
        "caf\u00E9\uFDD0\U0010FFFF!", "a \u200B \u0007 b", "",  "\U0001F517\uFE0F", "tab\tand\rreturn",
        " PermaLink ", "[12] \u2013 [13]", "[12345678901234567890123]", "\u00B7 \u00B7 \u00B7",
    };
    // The JSON dump of the list is also a valid JavaScript array, so the texts reach the page
    // without escaping by hand. The page answers with a pair for each text: the cleaned text and
    // whether it is spoken.
    const nlohmann::json page =
        withFunctions(articlePage("<p>Text.</p>"), "return JSON.stringify(" + nlohmann::json(texts).dump() +
                                                       ".map((text) => [aurenSanitized(text), aurenSpoken(text)]));");
    // Stops the test on a wrong count, since the loop indexes both lists with the same number.
    ASSERT_EQ(page.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string host = WebArticle::sanitized(texts[i]);
        EXPECT_EQ(page[i][0].get<std::string>(), host) << i;
        // The host's verdict is put together from its separate rules and applied to the cleaned
        // text, not the raw one. The text is lowercased before the lookup, so a mixed-case
        // "PermaLink" is looked up in lower case.
        const bool spoken = !host.empty() && !WebArticle::isBracketMark(host) &&
                            !WebArticle::noiseMarks().contains(Unicode::lowercased(host));
        EXPECT_EQ(page[i][1].get<bool>(), spoken) << i;
    }
}

}  // namespace ArticleScriptTests
}  // namespace auren

namespace auren {
namespace ArticleScriptTests {

// The blocks the whole script answers for `html`, and those it answers
// with the restoring of headings turned off (Readability's own choice).
struct Restoring {
    std::vector<RawBlock> blocks;
    // The baseline: a heading missing here but present in `blocks` was put back by the script's
    // own step.
    std::vector<RawBlock> readabilityAlone;
};

Restoring restoring(const QString& html) {
    // The restoring function is overwritten with an empty one after its definition and before the
    // main body runs, so the rest of the script is the same in both runs.
    const std::string plain = WebArticleExtractor::readabilitySource() + "\n" + WebArticleExtractor::spokenPredicate() +
                              "\n" + WebArticleExtractor::pageFunctions() + "\naurenRestoreHeadings = () => {};\n" +
                              WebArticleExtractor::mainBody();
    // Two separate runs, each in a freshly loaded page, so the first cannot affect what the second
    // sees. A payload without blocks counts as an empty list.
    return {extracted(html).blocks.value_or(std::vector<RawBlock>{}),
            WebArticleExtractor::decodePayload(answerOf(html, plain)).blocks.value_or(std::vector<RawBlock>{})};
}

// Compares whole blocks, so the same words at another heading level do not count as a match.
bool holds(const std::vector<RawBlock>& blocks, const RawBlock& wanted) {
    return std::find(blocks.begin(), blocks.end(), wanted) != blocks.end();
}

TEST(ArticleScriptHeadings, PutsDroppedHeadingsBeforeTheirSections) {
    const Restoring page = restoring(articlePage(
        "<div id=\"page\"><div class=\"section-head\"><h2>Early life</h2></div><div class=\"content\">" +
        paragraph("early") + paragraph("childhood") + "</div>"
        "<div class=\"section-head\"><h1>Later years</h1></div><div class=\"content\">"
        "Opening words of the later part, <em>emphasised</em> and followed by more words." +
        paragraph("later") + paragraph("old age") + "</div></div>"));
    // Shows that Readability on its own does drop this heading; otherwise finding it below would
    // say nothing about the restoring.
    EXPECT_FALSE(holds(page.readabilityAlone, {2, "Early life"}));
    // Two headings, two paragraphs in the first section, and the loose text plus two paragraphs in
    // the second: 2 + 2 + 3 = 7. The loose text stays one block in spite of the emphasised word in
    // it. The checks below index up to 5, so a wrong count has to end the test here.
    ASSERT_EQ(page.blocks.size(), 7u);
    EXPECT_EQ(page.blocks[0], (RawBlock{2, "Early life"}));
    EXPECT_EQ(page.blocks[1].text.substr(0, 17), "The early passage");
    // A level-1 heading comes back as a level-2 one, before text that lay
    // loose beside the paragraphs of its section.
    EXPECT_EQ(page.blocks[3], (RawBlock{2, "Later years"}));
    EXPECT_EQ(page.blocks[4].text.substr(0, 20), "Opening words of the");
    EXPECT_EQ(page.blocks[5].text.substr(0, 17), "The later passage");
}

TEST(ArticleScriptHeadings, LeavesOutTheTitleAndTheByline) {
    const QString byline = QStringLiteral("<meta name=\"author\" content=\"Jane Doe\">");
    const Restoring titled = restoring(articlePage(
        "<div class=\"head\"><h1>The Long Story</h1><h3>By Jane Doe</h3></div><div class=\"content\">" +
        paragraph("first") + paragraph("second") + paragraph("third") + "</div>",
        byline));
    // Equal lists mean that nothing was restored: one heading repeats the page's title, and the
    // other is the author from the meta element with "By" in front.
    EXPECT_EQ(titled.blocks, titled.readabilityAlone);
    EXPECT_FALSE(holds(titled.blocks, {2, "The Long Story"}));
    EXPECT_FALSE(holds(titled.blocks, {3, "By Jane Doe"}));

    // A heading Readability took for the byline, whose text is more than the
    // name it kept.
    const Restoring taken = restoring(articlePage(
        "<div class=\"head\"><h3 class=\"byline\">Written by <span itemprop=\"name\">Jane Doe</span></h3></div>"
        "<div class=\"content\">" + paragraph("first") + paragraph("second") + paragraph("third") + "</div>"));
    EXPECT_EQ(taken.blocks, taken.readabilityAlone);
    EXPECT_FALSE(holds(taken.blocks, {3, "Written by Jane Doe"}));

    // A title-like heading after the article's first content block is a
    // heading of the article.
    const Restoring late = restoring(articlePage(
        "<div class=\"content\">" + paragraph("opening") + "</div><div class=\"head\"><h2>The Long Story</h2></div>"
        "<div class=\"content\">" + paragraph("second") + paragraph("third") + "</div>"));
    // The same words and the same title as above, but here a paragraph comes first, so the
    // position alone decides that the heading is restored.
    EXPECT_FALSE(holds(late.readabilityAlone, {2, "The Long Story"}));
    EXPECT_TRUE(holds(late.blocks, {2, "The Long Story"}));
}

}  // namespace ArticleScriptTests
}  // namespace auren
