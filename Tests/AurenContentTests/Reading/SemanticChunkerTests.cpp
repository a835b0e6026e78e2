#include "AurenContent/Reading/SemanticChunker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/UTF16.hpp"

namespace auren {
namespace SemanticChunkerTests {

using SemanticChunker::Chunk;

std::vector<std::string> chunkTexts(std::string_view text, std::int64_t limit) {
    std::vector<std::string> texts;
    for (const auto& chunk : SemanticChunker::chunks(text, limit)) texts.push_back(chunk.text);
    return texts;
}

TEST(SemanticChunker, EmptyAndFittingTexts) {
    EXPECT_TRUE(SemanticChunker::chunks("", 10).empty());
    EXPECT_EQ(SemanticChunker::chunks("Fits.", 5), (std::vector<Chunk>{{0, 0, 5, "Fits."}}));
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    EXPECT_EQ(SemanticChunker::chunks("a" + emoji + "e\u0301", 1),
              (std::vector<Chunk>{{0, 0, 1, "a"}, {1, 1, 2, emoji}, {2, 3, 2, "e\u0301"}}));
    EXPECT_EQ(SemanticChunker::chunks(emoji, 1), (std::vector<Chunk>{{0, 0, 2, emoji}}));
    EXPECT_EQ(chunkTexts("abc", 0), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(SemanticChunker, CutsAfterABlankLineThenASentenceThenWhiteSpaceThenInsideAWord) {
    const struct {
        const char* text;
        std::int64_t limit;
        std::vector<std::string> chunks;
    } cases[] = {
        // The window ends right after the blank line: that hit counts as none.
        {"Para one.\n\nPara two.", 11, {"Para one.", "\n\nPara two."}},
        {"Para one.\n\nPara two.", 14, {"Para one.\n\n", "Para two."}},
        // A blank line in the window's first third is not used.
        {"A.\n\nThen more words. And", 22, {"A.\n\nThen more words.", " And"}},
        {"A.\n\nThen more wordsxAndy", 22, {"A.\n\nThen more ", "wordsxAndy"}},
        // A full stop before a letter ends no sentence.
        {"Use e.g.x and more", 12, {"Use e.g.x ", "and more"}},
        {"Stop! Go? Now. Here", 16, {"Stop! Go? Now.", " Here"}},
        // A space ending the window is taken.
        {"one two three", 8, {"one two ", "three"}},
        // One unbroken word is cut at the limit.
        {"abcdefghijklmnop", 5, {"abcde", "fghij", "klmno", "p"}},
        // A space before the first third would leave too little in the chunk.
        {"a bcdefghijkl", 9, {"a bcdefgh", "ijkl"}},
    };
    for (const auto& [text, limit, expected] : cases) EXPECT_EQ(chunkTexts(text, limit), expected) << text << " / " << limit;
}

TEST(SemanticChunker, ChunksCoverTheTextExactlyInUTF16Units) {
    const std::string texts[] = {
        "Para one.\n\nPara two.",
        "Short. Sentences! Here? And\nthere.\n\n\nNew paragraph with words e.g. this one.",
        "\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD sm\xC3\xAFle \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 flag\r\nand CRLF.",
        "Caf\u00E9 e\u0301t\u00E9 \u4E2D\u6587\u5B57 \u00A0\u2003 unbrokenunbrokenunbroken",
        "\n\n\n\n",
        "x",
    };
    for (const auto& text : texts) {
        const std::int64_t length = static_cast<std::int64_t>(UTF16::units(text).size());
        for (const std::int64_t limit : {1, 2, 3, 5, 8, 13, 40, 1000}) {
            const auto chunks = SemanticChunker::chunks(text, limit);
            std::string joinedBack;
            std::int64_t offset = 0;
            for (std::size_t i = 0; i < chunks.size(); ++i) {
                const Chunk& chunk = chunks[i];
                EXPECT_EQ(chunk.index, static_cast<std::int64_t>(i));
                EXPECT_EQ(chunk.offset, offset);
                EXPECT_EQ(chunk.length, static_cast<std::int64_t>(UTF16::units(chunk.text).size()));
                // Only a single character may pass the limit.
                if (chunk.length > limit) {
                    EXPECT_EQ(Graphemes::count(chunk.text), 1u) << chunk.text;
                }
                EXPECT_FALSE(chunk.text.empty());
                offset += chunk.length;
                joinedBack += chunk.text;
            }
            EXPECT_EQ(joinedBack, text) << limit;
            EXPECT_EQ(offset, length) << text << " / " << limit;
        }
    }
}

}  // namespace SemanticChunkerTests
}  // namespace auren
