#include "AurenSpeech/Pocketsphinx/PocketsphinxDecoder.hpp"

#include <gtest/gtest.h>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenSpeech/Locales/SpeechModelCatalog.hpp"

namespace auren {
namespace PocketsphinxDecoderTests {

TEST(PocketsphinxDecoder, SpokenFormDropsVariantMarksAndFillers) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"hello(2)", "hello"}, {"world", "world"}, {"<s>", std::nullopt}, {"</s>", std::nullopt},
        {"<sil>", std::nullopt}, {"[NOISE]", std::nullopt}, {"++BREATH++", std::nullopt}, {"", std::nullopt},
        {"(2)", "(2)"}, {"don't", "don't"},
    };
    for (const auto& [word, spoken] : cases) EXPECT_EQ(PocketsphinxDecoder::spokenForm(word), spoken) << word;
}

TEST(PocketsphinxDecoder, LoadsTheInstalledModelAndLearnsWords) {
    const SpeechModelCatalog catalog(SpeechModelCatalog::systemModelsFolder);
    auto decoder = PocketsphinxDecoder::load(catalog.files("en-US"), "en-US");
    EXPECT_EQ(decoder->pronunciation("hello"), "HH AH L OW");
    EXPECT_EQ(decoder->pronunciation("murmelish"), std::nullopt);
    EXPECT_TRUE(decoder->addWord("murmelish", "M ER M AH L IH SH", true));
    EXPECT_EQ(decoder->pronunciation("murmelish"), "M ER M AH L IH SH");
    EXPECT_TRUE(decoder->endUtterance(true, false).empty());  // nothing heard
}

TEST(PocketsphinxDecoder, AMissingModelIsUnavailable) {
    const SpeechModelCatalog catalog("/nonexistent/models");
    try {
        PocketsphinxDecoder::load(catalog.files("en-US"), "en-US");
        FAIL() << "loaded a model that does not exist";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_STREQ(error.what(), "The live speech model for en-US could not be loaded.");
    }
}

TEST(PocketsphinxDecoder, TheLibrarysLogLinesGoToOurLog) {
    const SpeechModelCatalog catalog(SpeechModelCatalog::systemModelsFolder);
    LogCapture capture;
    auto decoder = PocketsphinxDecoder::load(catalog.files("en-US"), "en-US");
    // Loading a model is chatty: the lines arrive in our log (and so reach
    // standard error only with AUREN_LOG=1), each without its line feed.
    const auto lines = capture.messages("pocketsphinx");
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_FALSE(line.empty());
        EXPECT_NE(line.back(), '\n') << line;
    }
}

}  // namespace PocketsphinxDecoderTests
}  // namespace auren
