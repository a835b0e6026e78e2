/*
 * Checks how a document becomes spoken segments and how those segments are cut into parts for
 * playback. Documents are built in memory, turned into a script, and the script's segments, joined
 * text and parts are compared with literal values. Offsets and lengths are counted in UTF-16 units
 * of the joined text, where a two-unit separator stands between segments, so a shared helper
 * decodes each named stretch and compares it with the part. The last case measures heap use
 * instead of content.
 */
#include "AurenContent/Reading/ReadingScript.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Text/UTF16.hpp"
#include "Support/PeakAllocation.hpp"

namespace auren {
namespace ReadingScriptTests {

using Section = ReadableDocument::Section;
using Segment = ReadingScript::Segment;
using Part = ReadingScript::Part;

// Sets the title and sections and leaves the two fields between them empty, so a script built from
// the result depends on nothing else.
ReadableDocument documentOf(std::optional<std::string> title, std::vector<Section> sections) {
    return ReadableDocument(std::move(title), std::nullopt, std::nullopt, std::move(sections));
}

// Every part is the stretch of the script's text its offset and length name.
void expectPartsIndexTheText(const ReadingScript& script, std::int64_t limit) {
    const std::u16string units = UTF16::units(script.text());
    for (const auto& part : script.parts(limit)) {
        // A fatal check, because substr below would throw if the offset lay past the end. It also
        // refuses a stretch running over the end, which substr would silently shorten.
        ASSERT_LE(static_cast<std::size_t>(part.offset + part.length), units.size());
        EXPECT_EQ(UTF16::decoded(std::u16string_view(units).substr(static_cast<std::size_t>(part.offset),
                                                                    static_cast<std::size_t>(part.length))),
                  part.text);
    }
}

TEST(ReadingScript, EmptyDocumentSaysNothing) {
    const ReadingScript script{ReadableDocument()};
    EXPECT_TRUE(script.segments.empty());
    EXPECT_EQ(script.text(), "");
    EXPECT_TRUE(script.parts(100).empty());
    EXPECT_EQ(script.title, std::nullopt);
}

TEST(ReadingScript, TitleGetsASegmentOnlyWhenTheFirstLineDoesNotNameIt) {
    // A title is found in the first line even when more text surrounds it ("The Book | Site") or
    // the case differs ("THE BOOK"), and then gets no segment of its own. "Chapter 1" does not
    // contain it, so the title is spoken first, without a chapter. A section with a heading and no
    // paragraphs still gives a segment, as "Two" shows.
    const struct {
        ReadableDocument document;
        std::vector<Segment> segments;
    } cases[] = {
        {documentOf("The Book", {Section("The Book | Site", 1, {"Body."})}),
         {{"The Book | Site", "The Book | Site\n\nBody."}}},
        {documentOf("The Book", {Section("Chapter 1", 1, {"Body.", "More."})}),
         {{std::nullopt, "The Book"}, {"Chapter 1", "Chapter 1\n\nBody.\n\nMore."}}},
        {documentOf("The Book", {Section(std::nullopt, 0, {"THE BOOK", "Body."})}),
         {{std::nullopt, "THE BOOK\n\nBody."}}},
        {documentOf("The Book", {}), {{std::nullopt, "The Book"}}},
        {documentOf(std::nullopt, {Section(std::nullopt, 0, {"Body."}), Section("Two", 2, {})}),
         {{std::nullopt, "Body."}, {"Two", "Two"}}},
    };
    for (const auto& [document, segments] : cases) {
        const ReadingScript script(document);
        EXPECT_EQ(script.segments, segments) << document.plainText();
        EXPECT_EQ(script.title, document.title);  // kept whether or not it is spoken
    }
}

TEST(ReadingScript, PartsAreOffsetAcrossSegmentsAndSeparators) {
    const ReadingScript script(documentOf("0123456789", {Section(std::nullopt, 0, {"abcdefg"})}));
    // The title takes units 0 to 9 and the separator 10 and 11, so the second part starts at 12
    // and the whole is 10 + 2 + 7 = 19 units.
    EXPECT_EQ(script.text(), "0123456789\n\nabcdefg");
    EXPECT_EQ(UTF16::units(script.text()).size(), 19u);
    EXPECT_EQ(script.parts(100), (std::vector<Part>{
                                     {0, 0, 10, "0123456789", std::nullopt, true},
                                     {1, 12, 7, "abcdefg", std::nullopt, true},
                                 }));
}

TEST(ReadingScript, ASegmentOfSeveralChunksMarksOnlyItsFirstPart) {
    const ReadingScript script(documentOf("Title", {Section("Head", 1, {"One two. Three four. Five six."})}));
    // "Title" takes 5 units and the separator 2, so the second segment starts at 7. Its chunks of
    // 6, 8, 7, 5 and 10 units then start at 7, 13, 21, 28 and 33, and the last ends at 43.
    const auto parts = script.parts(10);
    std::vector<std::string> texts;
    for (const auto& part : parts) texts.push_back(part.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Title", "Head\n\n", "One two.", " Three ", "four.", " Five six."}));
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(parts[0], (Part{0, 0, 5, "Title", std::nullopt, true}));
    EXPECT_EQ(parts[1], (Part{1, 7, 6, "Head\n\n", "Head", true}));
    // Later chunks of a segment carry no chapter, so a chapter is announced once. They also follow
    // each other without a gap, since the separator lies only between segments.
    for (std::size_t i = 2; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].index, static_cast<std::int64_t>(i));
        EXPECT_EQ(parts[i].chapter, std::nullopt);
        EXPECT_FALSE(parts[i].startsSegment);
        EXPECT_EQ(parts[i].offset, parts[i - 1].offset + parts[i - 1].length);
    }
    expectPartsIndexTheText(script, 10);
}

TEST(ReadingScript, OffsetsCountUTF16UnitsAndEmptySegments) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    ReadingScript script;
    script.segments = {{std::nullopt, emoji + emoji}, {"Empty", ""}, {"Last", "b" + emoji}};
    // The empty segment gives no part and uses up no index, yet the separators on both sides of it
    // still move the next offset.
    const auto parts = script.parts(100);
    EXPECT_EQ(parts, (std::vector<Part>{
                         {0, 0, 4, emoji + emoji, std::nullopt, true},
                         {1, 8, 3, "b" + emoji, "Last", true},  // 4 + 2 + 0 + 2
                     }));
    expectPartsIndexTheText(script, 100);
    // With a limit of 1 each emoji is still kept whole, although it takes two units.
    expectPartsIndexTheText(script, 1);

    const ReadingScript decoded(documentOf("T\u00E9", {Section("\u00C9mile " + emoji, 1, {"Caf\u00E9 " + emoji + " e\u0301t\u00E9. Fin."})}));
    for (const std::int64_t limit : {1, 3, 7, 50}) expectPartsIndexTheText(decoded, limit);
}

// A long document's parts cost the text they hold and its chunks, not a
// string or an offset for each of its characters (once about sixty bytes a
// character: a 22 MB document took 1.6 GB).
TEST(ReadingScript, ThePartsOfALongSegmentCostAboutTheirText) {
    if (!testsupport::PeakAllocation::available()) GTEST_SKIP() << "the heap is counted only in a sanitized build";
    std::string paragraph;
    while (paragraph.size() < 2'000) paragraph += "A sentence of some words, with an \u00e9 in it. ";
    const std::vector<std::string> paragraphs(2'000, paragraph);
    // Each paragraph repeats a 44-byte sentence 46 times, 2,024 bytes, so the segment holds about
    // 4 MB.
    const ReadingScript script(documentOf(std::nullopt, {Section(std::nullopt, 0, paragraphs)}));
    const std::size_t text = script.segments.front().text.size();
    std::size_t count = 0;
    // The parts are built and dropped inside the measured call, so the peak includes them while
    // only their count survives.
    const auto peak = testsupport::PeakAllocation::during([&] { count = script.parts(3'000).size(); });
    EXPECT_GT(count, 1'000u);
    // Three times the text leaves room for the parts' own copy and working buffers; the extra
    // mebibyte covers costs that do not grow with the text.
    EXPECT_LE(*peak, 3 * text + (std::size_t{1} << 20)) << "text " << text;
}

}  // namespace ReadingScriptTests
}  // namespace auren
