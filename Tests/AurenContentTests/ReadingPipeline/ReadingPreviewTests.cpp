/*
 * Compares the plan that ReadingPreview gives for a reading with exact strings: header lines, one
 * blank line, then the text of the script. Scripts are built by hand or taken from an assembled
 * web article, and go through text, chapters or printed together with metadata, a voice and a file
 * path. The last test works in a temporary folder, to show that printing a plan leaves the disk as
 * it was.
 */
#include "AurenContent/ReadingPipeline/ReadingPreview.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"
#include "AurenContent/Web/WebArticle.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingPreviewTests {

namespace fs = std::filesystem;
using testsupport::thrownMessage;

ReadingScript scriptOf(std::vector<ReadingScript::Segment> segments) {
    ReadingScript script;
    script.segments = std::move(segments);
    return script;
}

TEST(ReadingPreview, AScriptWithoutTitleLanguageOrHeadingsHasFiveHeaderLines) {
    // The line of three spaces becomes an empty line but is not dropped, so two empty lines stand
    // between the sentences in the expected text.
    const ReadingScript script = scriptOf({{std::nullopt, "Just text.\n\n   \nLast line."}});
    // Empty metadata gives "-" for the title and "unknown" for the language, while the author line
    // is left out altogether.
    EXPECT_EQ(ReadingPreview::text(script, AudioBookMetadata{}, "Kal (flite:kal)", "/books/Reading.m4a"),
              "Title: -\nLanguage: unknown\nVoice: Kal (flite:kal)\nFile: /books/Reading.m4a\nChapters: none\n\n"
              "Just text.\n\n\nLast line.");
}

TEST(ReadingPreview, EveryLineIsCleanedToOneTerminalLine) {
    // Tabs turn into spaces, while the bell character and the zero-width space vanish without
    // leaving a gap. The two segments end up separated by one blank line.
    const ReadingScript script = scriptOf({{"Ch\t1", "Ch\t1\n\nA bell\x07 rings.\n \t \nEnd\xE2\x80\x8B."}, {"Two", "Two"}});
    // A line break inside the title must become a space, or the rest of the title would look like
    // a header line of its own.
    const AudioBookMetadata metadata{"The\tTitle\nSecond", "An\x01 Author", " en ", ""};
    EXPECT_EQ(ReadingPreview::text(script, metadata, "Alba\n(pocket:en:alba)", "/out/The Title.m4a"),
              "Title: The Title Second\nAuthor: An Author\nLanguage: en\nVoice: Alba (pocket:en:alba)\n"
              "File: /out/The Title.m4a\nChapters: Ch 1 | Two\n\n"
              "Ch 1\n\nA bell rings.\n\nEnd.\n\nTwo");
}

TEST(ReadingPreview, AWebArticlePrintsItsSanitizedText) {
    WebArticle::Parts parts;
    parts.url = WebURL("https://example.com/story");
    parts.title = "A\tStory";
    parts.language = "en";
    // A pair of no-break spaces, or a line break with its indentation, shrinks to a single space.
    // The number before each text does not show in the plan.
    parts.raw = {{0, "First\xC2\xA0\xC2\xA0paragraph,\n  wrapped."}, {2, "Later\tOn"}, {0, "Body\x0B text."}};
    const WebArticle article = WebArticle::assemble(parts);
    const ReadingScript script(article.document());
    const std::string plan = ReadingPreview::text(script, {article.title, std::nullopt, article.language, ""},
                                                  "Kal (flite:kal)", "/out/A Story.m4a");
    // The first blank line ends the header, so the text starts two characters after it. The
    // article's title comes first there, ahead of its paragraphs.
    EXPECT_EQ(plan.substr(plan.find("\n\n") + 2), "A Story\n\nFirst paragraph, wrapped.\n\nLater On\n\nBody text.");
    EXPECT_EQ(plan.substr(0, plan.find('\n')), "Title: A Story");
}

TEST(ReadingPreview, ChaptersAreTheAudioBooksChapterTitles) {
    // Text before the first heading becomes a chapter named after the title, or "Beginning" when
    // there is no title. The scripts here with one heading or none list no chapters.
    const struct {
        ReadingScript script;
        std::optional<std::string> title;
        const char* line;
    } cases[] = {
        {scriptOf({{"One", "One\n\nText."}, {"Two", "Two\n\nText."}}), "Story", "Chapters: One | Two"},
        {scriptOf({{std::nullopt, "Before."}, {"One", "One"}, {"Two", "Two"}}), "Story", "Chapters: Story | One | Two"},
        {scriptOf({{std::nullopt, "Before."}, {"One", "One"}, {"Two", "Two"}}), std::nullopt,
         "Chapters: Beginning | One | Two"},
        {scriptOf({{"Only", "Only\n\nText."}, {std::nullopt, "More."}}), "Story", "Chapters: none"},
        {scriptOf({{std::nullopt, "Before."}, {std::nullopt, "More."}}), "Story", "Chapters: none"},
    };
    for (const auto& [script, title, line] : cases) {
        const std::string plan = ReadingPreview::text(script, {title, std::nullopt, "en", ""}, "v", "f");
        // The line breaks on both sides make this match a whole line, so a list with an extra
        // chapter at its end would not pass.
        EXPECT_NE(plan.find(std::string("\n") + line + "\n"), std::string::npos) << plan;
    }
    // Cut as the reading is: only a segment's first part carries its name.
    std::string chapter = "Long";
    // Each sentence adds 48 characters, which makes 4 + 100 * 48 = 4804 in all. Were later parts
    // of a segment named too, "Long" would be listed more than once.
    for (int i = 0; i < 100; ++i) chapter += " A sentence that goes on for a while, then ends.";
    const ReadingScript longOne = scriptOf({{"Long", chapter}, {"Next", "Next"}});
    EXPECT_EQ(ReadingPreview::chapters(longOne, {}, ReadingPipeline::defaultMaxPartUTF16Units),
              (std::vector<std::string>{"Long", "Next"}));
}

TEST(ReadingPreview, PrintedNamesTheVoiceAndTheFileAndCreatesNothing) {
    testsupport::TemporaryFolder folder;
    const std::string readings = (folder / "Readings").string();
    ReadingPreview::PrintRequest request{scriptOf({{std::nullopt, "Hello."}}),
                                         AudioBookMetadata{"Hello", std::nullopt, "en", ""},
                                         "Natural \u2014 Alba (English)",
                                         "pocket:en:alba",
                                         std::nullopt,
                                         "Hello.m4a",
                                         std::string(64, 'a'),
                                         readings};
    const std::string plan = ReadingPreview::printed(request);
    // Without an output path the plan shows a placeholder for the folder, since none has been made
    // that could be named.
    EXPECT_EQ(plan.substr(0, plan.find("\n\n")),
              "Title: Hello\nLanguage: en\nVoice: Natural \u2014 Alba (English) (pocket:en:alba)\nFile: " + readings +
                  "/<new folder>/Hello.m4a\nChapters: none");

    // A given output is printed unchanged, even though its "Out" folder does not exist.
    request.output = (folder / "Out" / "Hello.m4a").string();
    EXPECT_NE(ReadingPreview::printed(request).find("\nFile: " + *request.output + "\n"), std::string::npos);
    request.output = (folder / "Hello.mp3").string();
    EXPECT_EQ(thrownMessage([&] { ReadingPreview::printed(request); }),
              "--output must be a .m4a file path or an existing directory: " + *request.output);
    // This has to stay last, as it covers all three calls above, the refused one included.
    EXPECT_TRUE(testsupport::namesIn(folder.path()).empty());
}

}  // namespace ReadingPreviewTests
}  // namespace auren
